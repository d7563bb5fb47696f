#pragma once
// The sensor's end of the line: the master side of a pseudo-terminal whose slave the
// tool opens as its COM port.

#include <string>

#include "sensor_line.h"

namespace vantrel::sim {

class PtyPort {
public:
    PtyPort() = default;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
    ~PtyPort() { Close(); }

    bool Open(std::string& error);
    // Points a symbolic link at the slave, replacing an earlier link of that name.
    bool Link(const std::string& path, std::string& error);
    // Closes both ends (the device vanishes for the tool) and removes the link.
    void Close();

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    LineState Line() const;

private:
    int master_ = -1;
    // Held open so that the tool closing its end never hangs up the master.
    int slave_ = -1;
    std::string slavePath_;
    std::string link_;
};

}  // namespace vantrel::sim
