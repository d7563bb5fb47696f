#pragma once
// The files a front end reads, checks or lists itself, outside an operation: the project
// file, the backup file, firmware files and their kind, the update journals, the service
// log's outcomes, the gate password and the remembered paths. The files layer keeps them;
// the front ends reach them through here.

#include "files/backup_archive.h"
#include "files/backup_file.h"
#include "files/current_paths.h"
#include "files/file_texts.h"
#include "files/firmware_kind.h"
#include "files/gate_password.h"
#include "files/project_file.h"
#include "files/service_log.h"
#include "files/text_lines.h"
#include "files/update_journal.h"
#include "files/update_step.h"
#include "platform/file_system.h"
#include "transfers/firmware_file_check.h"
