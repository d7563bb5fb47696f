/*
 * Lists the serial ports, finds out which can be had now, and puts the result into words or JSON.
 * ListPorts joins each entry with the path it opens and the outcome of a probe; PortsListing and
 * JsonPorts both render that same list and share StateOf, so their states agree. OpenFailureWords
 * uses a single probe to explain an open that failed.
 */
#include "cli/ports_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>

#include "cli/commands.h"
#include "platform/com_ports.h"
#include "platform/program_dir.h"
#include "platform/text_bytes.h"

namespace vantrel::cli {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kGap = "  ";
constexpr std::string_view kNoPorts = "No serial port found.\n";
constexpr std::string_view kListsThePorts = "; `vantrel ports` lists the ports";

// An unprobed port has no probe result to word, so the entry's own reason stands in for it.
std::string StateOf(const ListedPort& port) {
    return port.probed ? PortUseWords(port.probe) : port.entry.Reason();
}

// Without an adapter name the serial number is dropped as well; JsonPorts still gives it in its
// own field.
std::string AdapterOf(const ComEntry& entry) {
    if (entry.adapter.empty()) return {};
    if (entry.serialNumber.empty()) return entry.adapter;
    return entry.adapter + " (" + entry.serialNumber + ")";
}

// Number 0 stands for a port without a COM number: "-" here, null in the JSON.
std::string ComName(int number) { return number == 0 ? "-" : "COM" + std::to_string(number); }

class PortsCommand final : public Command {
public:
    PortsCommand()
        : Command("ports",
                  "list the serial ports as the window's COM selector does, and which are in use") {
    }

    void DeclareOptions(CLI::App& command, CommandOptions& options) const override {
        command.add_flag("--json", options.json, "print them as one JSON object");
    }

    int Run(const CommandOptions& options) const override {
        const auto listed = ListPorts(PlacesOf(ProgramDirectory()), FindSystemSerialPorts());
        if (options.json) {
            std::cout << JsonPorts(listed) << std::flush;
            return kSucceeded;
        }
        auto console = StandardConsole();
        console.Status(PortsListing(listed));
        console.Close();
        return kSucceeded;
    }
};

}  // namespace

const Command& commands::Ports() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const PortsCommand command;
    return command;
}

std::vector<ListedPort> ListPorts(const Places& places, std::vector<FoundPort> found,
                                  const PortProber& probe) {
    std::vector<ListedPort> listed;
    for (auto& entry : ListComPorts(places, std::move(found))) {
        // The entry is moved from here, so everything below must read port.entry instead.
        ListedPort port{std::move(entry), {}, {}, false};
        // An entry without a valid number keeps an empty opens, which also rules out the probe
        // below.
        if (IsValidComPort(port.entry.number)) {
            port.opens = ComPortDevicePath(places, port.entry.number);
        }
        if (port.entry.mayOpen && !port.opens.empty()) {
            port.probe = probe(port.opens);
            port.probed = true;
        }
        listed.push_back(std::move(port));
    }
    return listed;
}

std::string PortsListing(const std::vector<ListedPort>& ports) {
    if (ports.empty()) return std::string(kNoPorts);
    std::string text;
    for (const auto& port : ports) {
        std::string line = ComName(port.entry.number) + std::string(kGap) + port.entry.device;
        if (const auto adapter = AdapterOf(port.entry); !adapter.empty()) {
            line += std::string(kGap) + adapter;
        }
        line += std::string(kGap) + StateOf(port);
        text += Utf8TextFromBytes(line) + "\n";
    }
    return text;
}

std::string JsonPorts(const std::vector<ListedPort>& ports) {
    json list = json::array();
    for (const auto& port : ports) {
        const auto text = [](const std::string& bytes) {
            // An empty text becomes null, so a reader can tell a value that is not known from a
            // real one.
            return bytes.empty() ? json(nullptr) : json(Utf8TextFromBytes(bytes));
        };
        // A port that was not probed has inUse false, which does not mean that it is free; its
        // state gives the reason.
        list.push_back({
            {"com", port.entry.number == 0 ? json(nullptr) : json(port.entry.number)},
            {"device", text(port.entry.device)},
            {"opens", text(port.opens)},
            {"adapter", text(port.entry.adapter)},
            {"serialNumber", text(port.entry.serialNumber)},
            {"inUse", port.probed && port.probe.use == PortUse::kInUse},
            {"state", Utf8TextFromBytes(StateOf(port))},
        });
    }
    return json{{"ports", list}}.dump(2) + "\n";
}

std::string OpenFailureWords(const std::string& devicePath, const PortProber& probe) {
    // The port is asked anew after the failed open. If it has become free in the meantime, there
    // is nothing to add and the result is empty.
    const PortProbe found = probe(devicePath);
    if (found.use == PortUse::kFree) return {};
    std::string words = PortUseWords(found);
    if (found.use == PortUse::kNoSuchDevice) words += kListsThePorts;
    return words;
}

}  // namespace vantrel::cli
