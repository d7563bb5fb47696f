#pragma once
// The check of an S-record file before the sensor is restarted into its boot loader: a
// damaged file is refused while the old firmware still runs, instead of being found by the
// boot loader halfway through the download.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// The longest line the download sends: a longer one is no S-record the boot loader takes.
inline constexpr std::size_t kSrecordMaxLineLength = 1000;

enum class SrecordFault {
    kNone,
    kCannotRead,
    kNoDataRecord,
    kLineTooLong,
    kUnknownRecordType,
    kNotHexadecimal,
    kOddLength,
    kByteCountMismatch,
    kRecordTooShort,
    kWrongChecksum,
    kNoTerminationRecord,
    kDataAfterTermination,
    kEmptyLine,
    kNotARecord,
};

struct SrecordFileCheck {
    SrecordFault fault = SrecordFault::kNone;
    // 1-based line of the fault; 0 for a fault of the whole file.
    int line = 0;
    // Every line the download reads, empty ones included: the progress bar's total.
    int lineCount = 0;
    // The refusal for the status window; empty when the file is good.
    std::string statusText;
    // The lines up to the termination record, which is the last: the records the download
    // sends, each of which the boot loader answers. 0 when the file is refused.
    int recordCount = 0;

    bool Ok() const { return fault == SrecordFault::kNone; }
};

// Reads the whole file once into contents and checks that copy, which is what the download
// then streams (contents is emptied when the file cannot be read). Lines end in LF or CR LF;
// a last line without either still counts. Every line of more than 1,000 characters is
// refused. Up to the termination record every line must be a whole S0-S3 or S5-S9 record
// with the right byte count and checksum: the boot loader stops at an empty line or a note.
// At least one data record (S1-S3), then a termination record (S7-S9); after it anything
// but a further record.
SrecordFileCheck CheckSrecordFile(const std::string& path, std::string& contents);
SrecordFileCheck CheckSrecordFile(const std::string& path);

// The same check over contents already read; path only names the file in the refusal.
SrecordFileCheck CheckSrecordText(const std::string& path, std::string_view contents);

// What is wrong, in the status window's words ("WRONG CHECKSUM").
std::string_view SrecordFaultText(SrecordFault fault);

}  // namespace vantrel
