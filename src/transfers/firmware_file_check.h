#pragma once
// The check of a firmware file before the sensor is restarted: its signature, when an
// administrator installed trusted keys or the project names the key that must have signed
// it, and its S-records. The file is read once; that copy is checked and then streamed.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One file's signature as the check found it, for the service log and the JSON report.
struct FirmwareSignature {
    std::string file;
    bool required = false;  // a trusted key is installed, or the project names a key
    bool verified = false;
    std::string keyId;           // the signature's, as minisign prints it; empty when unread
    std::string keyComment;      // the trusted key's untrusted comment
    std::string trustedComment;  // as signed, shown only once verified
    std::string refusal;         // the reason, as the status window says it
};

// Where the trusted keys are looked for, and the key a project requires (empty: any
// trusted key).
struct SignatureRules {
    std::vector<std::string> keyDirectories;
    std::string requiredKeyId;
};

struct FirmwareFileCheck {
    bool ok = false;
    int lineCount = 0;       // the progress bar's total
    int recordCount = 0;     // the records up to the termination record, each to be answered
    std::string statusText;  // the refusal, or for a verified file the signer's words
    std::string reason;      // a refusal's reason alone, on one line
    FirmwareSignature signature;
};

// Reads the file into contents (emptied when it cannot be read) and checks that copy.
// Without trusted keys and without a required key, only the S-records are checked and
// the status text of a good file is empty, as it always was.
FirmwareFileCheck CheckFirmwareFile(const std::string& path, const SignatureRules& rules,
                                    std::string& contents);

// The signatures checked during one operation.
class FirmwareSignatures {
public:
    void Clear() { checked_.clear(); }
    void Note(FirmwareSignature signature) { checked_.push_back(std::move(signature)); }
    const std::vector<FirmwareSignature>& Checked() const { return checked_; }

private:
    std::vector<FirmwareSignature> checked_;
};

}  // namespace vantrel
