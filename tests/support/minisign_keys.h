#pragma once
// Key pairs and signatures made by the minisign program at test time (keys without a
// password), so that no signed file is kept with the sources.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vantrel::testing {

inline std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct MinisignKeyPair {
    std::string publicKey;  // the .pub file
    std::string secretKey;
    std::string keyId;    // 16 digits; empty when the pair could not be made
    std::string comment;  // the public key's untrusted comment
};

// Makes <directory>/<name>.pub and <directory>/<name>.key.
inline MinisignKeyPair MakeMinisignKeyPair(const std::string& directory, const std::string& name) {
    MinisignKeyPair pair{directory + "/" + name + ".pub", directory + "/" + name + ".key", {}, {}};
    const std::string command = "minisign -G -W -f -p " + ShellQuoted(pair.publicKey) + " -s " +
                                ShellQuoted(pair.secretKey) + " >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0) return pair;
    std::ifstream in(pair.publicKey);
    std::string comment;
    std::getline(in, comment);
    constexpr std::string_view kLead = "untrusted comment: minisign public key ";
    // The comment drops the id's leading zeros; the tool shows all 16 digits.
    if (comment.rfind(kLead, 0) != 0) return pair;
    const std::string digits = comment.substr(kLead.size());
    if (digits.empty() || digits.size() > 16) return pair;
    pair.keyId = std::string(16 - digits.size(), '0') + digits;
    pair.comment = comment.substr(std::string_view("untrusted comment: ").size());
    return pair;
}

enum class SignatureForm { kPrehashed, kLegacy };

// Signs the file into <file>.minisig, or into signature when one is named.
inline bool SignWithMinisign(const MinisignKeyPair& pair, const std::string& file,
                             const std::string& trustedComment, SignatureForm form,
                             const std::string& signature = {}) {
    std::string command = "minisign -S -s " + ShellQuoted(pair.secretKey) + " -m " +
                          ShellQuoted(file) + " -t " + ShellQuoted(trustedComment);
    if (form == SignatureForm::kLegacy) command += " -l";
    if (!signature.empty()) command += " -x " + ShellQuoted(signature);
    command += " >/dev/null 2>&1 </dev/null";
    return std::system(command.c_str()) == 0;
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vantrel::testing
