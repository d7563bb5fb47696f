#pragma once
// What a front end sees of the transfers and the link: the transfers' interface (to tell
// the front end while one runs), the download's records and texts, the EEPROM geometry,
// and the text of a failed open.

#include "link/port_channel.h"
#include "transfers/download.h"
#include "transfers/download_texts.h"
#include "transfers/eeprom.h"
#include "transfers/transfers.h"
