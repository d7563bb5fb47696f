// The backup file reader on arbitrary bytes, for a 16- and a 64-page project: it either
// accepts the text or names a problem, and an accepted text reads back as written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/backup_file.h"
#include "transfers/eeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t pages : {std::size_t{16}, std::size_t{64}}) {
        vantrel::EepromImageWords image{};
        if (const auto parsed = vantrel::ParseBackupFile(text, pages, image); !parsed) {
            if (parsed.Reason().empty()) std::abort();
            continue;
        }
        vantrel::EepromImageWords again{};
        if (!vantrel::ParseBackupFile(vantrel::FormatBackupFile(image, pages), pages, again) ||
            again != image) {
            std::abort();
        }
    }
    return 0;
}
