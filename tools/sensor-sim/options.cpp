/*
 * Reads the command line into Options and holds the usage text. Arguments without a value are
 * handled in the loop of ParseOptions, while those with one are looked up in a map from name to
 * handler, which checks the value and stores it. A handler that returns false has set the error
 * text, and parsing stops there. The identification text is decoded and repeated only after the
 * loop, since it depends on two options that may come in either order. DecodeEscapes serves both
 * that text and the answer text.
 */
#include "options.h"

#include <charconv>
#include <functional>
#include <map>

#include "wire.h"

namespace vantrel::sim {
namespace {

// Accepts plain decimal digits only. A sign, a space, a unit such as "50ms", an empty text or a
// value too large for unsigned long gives nothing.
std::optional<unsigned long> ParseUnsigned(std::string_view text) {
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes the escape that starts after the backslash at text[i]; advances i past it.
std::optional<char> DecodeOne(std::string_view text, std::size_t& i) {
    // Needs i to be inside the text, which DecodeEscapes makes sure of before the call.
    const char c = text[i++];
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case '\\':
            return '\\';
        case '"':
            return '"';
        case 'x': {
            // Takes at most two hex digits, where C would take as many as follow: "\x414" is the
            // byte 0x41 and then the character 4.
            std::size_t end = i;
            while (end < text.size() && end < i + 2 && IsHex(text[end])) ++end;
            // An "\x" without a hex digit after it is an error, not a zero byte.
            if (end == i) return std::nullopt;
            unsigned value = 0;
            std::from_chars(text.data() + i, text.data() + end, value, 16);
            i = end;
            return static_cast<char>(value);
        }
        default:
            if (!IsOctal(c)) return std::nullopt;
            unsigned value = static_cast<unsigned>(c - '0');
            // Up to three octal digits in all, the first already in value. "\101" gives 1, then 8,
            // then 65, the letter A; "\08" ends after the 0, as 8 is not octal. Three digits can
            // reach 511, so the mask keeps the low eight bits.
            for (int more = 0; more < 2 && i < text.size() && IsOctal(text[i]); ++more) {
                value = value * 8 + static_cast<unsigned>(text[i++] - '0');
            }
            return static_cast<char>(value & 0xFFU);
    }
}

}  // namespace

std::optional<std::string> DecodeEscapes(std::string_view text, std::string& error) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            decoded += text[i++];
            continue;
        }
        ++i;
        // DecodeOne reads the next character without looking at the length, so a backslash at the
        // very end has to be caught here.
        if (i == text.size()) {
            error = "text ends in a lone backslash";
            return std::nullopt;
        }
        const auto c = DecodeOne(text, i);
        if (!c) {
            error = "unknown escape in '" + std::string(text) + "'";
            return std::nullopt;
        }
        decoded += *c;
    }
    return decoded;
}

// The fault kinds come from FaultNames, so they follow the fault table by themselves. The other
// lines are plain text and have to be changed by hand along with ParseOptions.
std::string Usage() {
    return "usage: sensor-sim [options]\n"
           "  --link PATH          link the pseudo-terminal here (e.g. build/bin/COM1)\n"
           "  --ident TEXT         identification text; C escapes (\\0, \\xNN) allowed\n"
           "  --ident-repeat N     the text N times over (default 1)\n"
           "  --pages 16|64        EEPROM size: 16 pages at 0x1000 or 64 at 0x4000\n"
           "  --eeprom FILE        EEPROM content: loaded if present, saved after each write\n"
           "  --fault KIND[@N[+]]  misbehave on request N (N+: and every later one;\n"
           "                       every request without @N); repeatable. Kinds: " +
           FaultNames() +
           "\n"
           "  --pace               both directions at the bit rate the tool set (10 bits\n"
           "                       a byte): a byte is sent, and a request or S-record byte\n"
           "                       taken, only once it could have crossed the line\n"
           "  --baud N             the sensor's own bit rate: with --pace, a tool at another\n"
           "                       rate is not understood\n"
           "  --log FILE           one line per request, record and event\n"
           "  --split-pause MS     pause between header pieces (default 400)\n"
           "  --boot-wait MS       how long the boot loader waits for the download set-up\n"
           "                       before it starts the application again (default 2000)\n"
           "  --record-gap MS      idle time that ends an S-record (default 50)\n"
           "  --frame-idle MS      idle time after which half a request is dropped (500)\n"
           "  --boot-input FILE    every byte the boot loader receives, raw (new per download)\n"
           "  --image FILE         the image its good data records build, written at the\n"
           "                       termination record (lowest to highest address, gaps 0xFF)\n"
           "  --firmware-at ADDR   a download that writes at or above ADDR (hex) is new\n"
           "                       firmware: it starts with an erased EEPROM; a download\n"
           "                       cut midway keeps the boot loader running\n"
           "  --quiet-header       take the S0 header record without an answer\n"
           "  --answer TEXT        the answer to each record but the termination record\n"
           "                       (default \\r\\nS<type> OK); escapes as --ident, %r the\n"
           "                       record itself (an echo), %% a percent sign\n"
           "  --adapter-latency MS what the sensor sends reaches the tool at the next tick\n"
           "                       of a USB adapter's latency timer, every MS ms\n"
           "  --answer-pause MS    each answer in two pieces, MS ms apart\n"
           "  --version            the version\n"
           "  --help, -h           this text\n";
}

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    // Starts from the default, which therefore goes through the same decoding as a text given with
    // --ident.
    std::string identText = options.identification;
    unsigned long repeat = 1;

    // The target's type is deduced, so one lambda serves options of different integer types. It
    // leaves the target alone when the text is not a number.
    auto number = [&error](std::string_view name, std::string_view value, auto& target) {
        const auto parsed = ParseUnsigned(value);
        if (!parsed) {
            error = std::string(name) + " needs a number, not '" + std::string(value) + "'";
            return false;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
        return true;
    };

    using Handler = std::function<bool(std::string_view)>;
    // The handlers hold references to the locals above and to the parameters, so the map must not
    // outlive this call. An option given twice keeps its last value, except --fault, which adds to
    // the list.
    const std::map<std::string_view, Handler> withValue{
        {"--link",
         [&](std::string_view v) {
             options.link = v;
             return true;
         }},
        {"--ident",
         [&](std::string_view v) {
             identText = v;
             return true;
         }},
        {"--ident-repeat", [&](std::string_view v) { return number("--ident-repeat", v, repeat); }},
        {"--pages",
         [&](std::string_view v) {
             if (v != "16" && v != "64") {
                 error = "--pages is 16 or 64";
                 return false;
             }
             options.pageCount = v == "16" ? 16U : 64U;
             return true;
         }},
        {"--eeprom",
         [&](std::string_view v) {
             options.eepromFile = v;
             return true;
         }},
        {"--fault",
         [&](std::string_view v) {
             const auto fault = ParseFault(v, error);
             if (fault) options.faults.push_back(*fault);
             return fault.has_value();
         }},
        {"--baud", [&](std::string_view v) { return number("--baud", v, options.sensorBaud); }},
        {"--log",
         [&](std::string_view v) {
             options.logFile = v;
             return true;
         }},
        {"--split-pause",
         [&](std::string_view v) { return number("--split-pause", v, options.splitPauseMs); }},
        {"--boot-wait",
         [&](std::string_view v) { return number("--boot-wait", v, options.bootWaitMs); }},
        {"--record-gap",
         [&](std::string_view v) { return number("--record-gap", v, options.recordGapMs); }},
        {"--frame-idle",
         [&](std::string_view v) { return number("--frame-idle", v, options.frameIdleMs); }},
        {"--boot-input",
         [&](std::string_view v) {
             options.bootInputFile = v;
             return true;
         }},
        {"--firmware-at",
         [&](std::string_view v) {
             std::uint32_t address = 0;
             // Base 16 in from_chars knows no "0x" prefix: "8000" is read as 0x8000, but "0x8000"
             // stops at the x and is refused. Zero and anything beyond 32 bits are refused as
             // well.
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), address, 16);
             if (ec != std::errc{} || end != v.data() + v.size() || address == 0) {
                 error = "--firmware-at needs a hexadecimal address above 0, not '" +
                         std::string(v) + "'";
                 return false;
             }
             options.firmwareAddress = address;
             return true;
         }},
        {"--answer",
         [&](std::string_view v) {
             const auto decoded = DecodeEscapes(v, error);
             // DecodeEscapes has set the error itself when it fails; an empty result is no failure
             // there and needs its own message. Only backslash escapes are decoded here, so %r and
             // %% are stored as typed.
             if (decoded && decoded->empty()) error = "--answer needs a text";
             if (!decoded || decoded->empty()) return false;
             options.answerText = *decoded;
             return true;
         }},
        {"--adapter-latency",
         [&](std::string_view v) {
             return number("--adapter-latency", v, options.adapterLatencyMs);
         }},
        {"--answer-pause",
         [&](std::string_view v) { return number("--answer-pause", v, options.answerPauseMs); }},
        {"--image",
         [&](std::string_view v) {
             options.imageFile = v;
             return true;
         }},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--quiet-header") {
            options.quietHeader = true;
        } else if (arg == "--help" || arg == "-h") {
            // Does not end the loop, so a bad argument further on still makes the whole call fail.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (const auto handler = withValue.find(arg); handler != withValue.end()) {
            // The next argument is taken as the value whatever it looks like: "--log --pace" names
            // a log file "--pace" and does not turn pacing on.
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            if (!handler->second(argv[++i])) return false;
        } else {
            error = "unknown argument '" + std::string(arg) + "'";
            return false;
        }
    }

    // The length check below needs the decoded size, as "\x41" is four characters typed but one
    // byte sent.
    const auto decoded = DecodeEscapes(identText, error);
    if (!decoded) return false;
    // Dividing avoids the overflow that repeat times size could run into. With a limit of 1016 and
    // a text of 10 bytes the quotient is 101, so 101 repeats (1010 bytes) pass and 102 do not. The
    // test for an empty text keeps the division from being by zero.
    if (!decoded->empty() && repeat > kMaxFrameData / decoded->size()) {
        error = "the identification text is longer than a frame holds (1016 bytes)";
        return false;
    }
    // Still holds the undecoded default, which must go before the copies are added. A repeat of 0
    // leaves it empty.
    options.identification.clear();
    for (unsigned long n = 0; n < repeat; ++n) options.identification += *decoded;
    return true;
}

}  // namespace vantrel::sim
