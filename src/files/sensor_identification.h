#pragma once
// How the tool tells sensors apart by the text they identify themselves with. New firmware
// may change the version inside that text, so a sensor whose text differs from another's
// only there may be the same sensor: such a pair is asked about, never taken silently.

#include <string_view>

namespace vantrel {

// The version part of an identification: its last run of digits and dots that holds a digit
// and either a dot or a 'V' before it ("2.05" in "SIM-SENSOR-4711-V2.05", "10" in
// "SENSOR V10"); empty when it has none. A serial number alone ("4711") is no version.
std::string_view VersionPartOf(std::string_view identification);

// Whether the two texts differ, but only in their version parts.
bool DiffersOnlyInVersion(std::string_view a, std::string_view b);
// Whether two different texts may name one sensor: they differ only in the version, or one
// is the beginning of the other (a reply cut short on the line).
bool MayBeOneSensor(std::string_view a, std::string_view b);

}  // namespace vantrel
