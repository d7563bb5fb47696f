#pragma once
// The messages with which a failed exchange with the control unit is reported.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel::frame_texts {

inline constexpr std::string_view kNoHeaderData =
    "TIMEOUT! \nNO HEADER DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";
inline constexpr std::string_view kHeaderIncorrect =
    "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!";
inline constexpr std::string_view kNoData =
    "TIMEOUT! \nNO DATA RECEIVED! \nCOMMUNICATION ERROR! \n"
    "CHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";
inline constexpr std::string_view kDataIncorrect = "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!";

// Error codes of a refused request (reply code 0) that end the exchange; any other code
// counts as accepted.
struct RefusalText {
    std::uint16_t errorCode;
    std::string_view text;
};
inline constexpr std::array<RefusalText, 2> kRefusals = {{
    {1, "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!"},
    {2, "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!"},
}};

// Every failure report ends with a blank line.
inline constexpr std::string_view kFailureEnd = "\n\n";

}  // namespace vantrel::frame_texts
