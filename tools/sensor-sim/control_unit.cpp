/*
 * Answers the requests of the tool as the sensor would, backed by the EEPROM object it is given.
 * Handle turns away damaged requests, then passes the others on by command; each handler checks
 * its parameters and ends in Accept or Refuse. Writing takes two requests, since WritePage needs
 * the address that PreparePage left in preparedAddress_.
 */
#include "control_unit.h"

namespace vantrel::sim {
namespace {

// The note is for the log only; the reply itself carries just the error code.
ControlUnit::Outcome Refuse(std::uint16_t errorCode, std::string note) {
    ControlUnit::Outcome outcome;
    outcome.reply.replyCode = 0;
    outcome.reply.errorCode = errorCode;
    outcome.note = std::move(note);
    return outcome;
}

ControlUnit::Outcome Accept(std::vector<std::uint8_t> data = {}) {
    ControlUnit::Outcome outcome;
    outcome.reply.data = std::move(data);
    return outcome;
}

}  // namespace

ControlUnit::Outcome ControlUnit::Handle(const Request& request, bool dropWrite) {
    // The transfer status comes first, because the command and data of a damaged request are not
    // to be acted on.
    if (request.status == RequestStatus::kBadDataCrc) {
        return Refuse(kErrorCommunication, "bad data crc");
    }
    if (request.status == RequestStatus::kTooLong) {
        return Refuse(kErrorCommunication, "length beyond the frame buffer");
    }
    switch (request.command) {
        case kIdentify:
            return Accept({identification_.begin(), identification_.end()});
        case kPageRead:
            return ReadPage(request);
        case kPagePrepare:
            return PreparePage(request);
        case kPageWrite:
            return WritePage(request, dropWrite);
        case kRestart:
            return Restart(request);
        default:
            return Refuse(kErrorInvalidOrder, "unknown command");
    }
}

ControlUnit::Outcome ControlUnit::ReadPage(const Request& request) const {
    const auto page = eeprom_.PageAt(request.parameter);
    if (!page) return Refuse(kErrorInvalidOrder, "no page at this address");
    if (request.data.size() != 2) return Refuse(kErrorInvalidOrder, "word count missing");
    // The count is in 16-bit words, low byte first: the data 02 00 asks for 2 words, the first 4
    // bytes of the page. The limit below keeps first() within the page.
    const std::uint16_t words = ReadLe16(request.data, 0);
    if (words == 0 || words > kPageBytes / 2) {
        return Refuse(kErrorInvalidOrder, "word count out of range");
    }
    const auto bytes = eeprom_.Page(*page).first(2U * words);
    return Accept({bytes.begin(), bytes.end()});
}

ControlUnit::Outcome ControlUnit::PreparePage(const Request& request) {
    if (!eeprom_.PageAt(request.parameter)) {
        return Refuse(kErrorInvalidOrder, "no page at this address");
    }
    // Only one address is remembered, so preparing a second page replaces the first.
    preparedAddress_ = request.parameter;
    return Accept();
}

ControlUnit::Outcome ControlUnit::WritePage(const Request& request, bool dropWrite) {
    const auto page = eeprom_.PageAt(request.parameter);
    if (!page) return Refuse(kErrorInvalidOrder, "no page at this address");
    // The tool always prepares a page before writing it; the simulator holds it to that.
    if (preparedAddress_ != request.parameter) {
        // An empty preparedAddress_ also compares unequal, so this covers a write with no
        // preparation at all. A preparation for another page stays in force.
        return Refuse(kErrorInvalidOrder, "page not prepared");
    }
    // The preparation is used up before the size check and the store, so after a failure there the
    // page must be prepared again.
    preparedAddress_.reset();
    if (request.data.size() != kPageBytes) return Refuse(kErrorInvalidOrder, "not 512 bytes");
    if (dropWrite) return Accept();
    std::string error;
    if (!eeprom_.Store(*page, request.data, error)) {
        return Refuse(kErrorCommunication, error);
    }
    return Accept();
}

ControlUnit::Outcome ControlUnit::Restart(const Request& request) {
    if (request.parameter != kRestartParameter) {
        return Refuse(kErrorInvalidOrder, "restart parameter");
    }
    Outcome outcome = Accept();
    // Nothing is reset here; the flag leaves the restart to the caller, which also holds the
    // reply.
    outcome.restart = true;
    return outcome;
}

}  // namespace vantrel::sim
