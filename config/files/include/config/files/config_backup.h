// Configuration backups: the whole configuration as one .ini file in the folder "\CONFIG\" of the
// program, every record stored as one key holding its bytes as hexadecimal text with a checksum
// byte (the private-profile structure form), counts as decimal text. The records are the stored
// records of the application core byte for byte, so files of earlier versions restore unchanged.
//
// Sections and keys, in the order written:
//   section_cfg_device      key_Dev%d (slot index + NvrDevRecord, 8600 bytes), key_devcount
//   section_cfg_sensor      key_SenDev%d (input index + SensorDeviceRecord, 628), key_senscount
//   section_cfg_relay       key_RelayDev%d (output index + RelayDeviceRecord, 56), key_relaycount
//   section_cfg_user        key_usercount, key_user%d (NvrUserRecord, 144)
//   section_cfg_recTemplate key_templatenum (10), key_recTemplate%d (RecSchedTemplateInfo, 492)
//   section_cfg_except      key_except0..4 (ExcptInfoRecord, 608)
//   section_cfg_local       key_local (SystemParamRecord, 620)
//   section_cfg_net         key_net (NetRecord, 60)
//   section_cfg_DDNS        key_DDNS (DdnsConfig, 196)
//   section_cfg_equip       key_equip (SysEquipRecord, 272)
//   section_cfg_email       key_email (MailInfoRecord, 1348)
//   section_emap_elment     key_emap_element%d (EmapElementNodeRecord, 196), key_emapelementnum
//   section_emap_EmapInfo   key_emap_emapInfo%d (EmapNodeRecord, 444), key_emapmapnum
//   section_cfg_tvwall      key_tvwall (TVWALL_LAYOUT, 1604; only when "TVWallConfig.ini" reads)
//   section_cfg_audio_file  key_audionum, key_audio_file%d (AudioFileRecord, 292)
//   section_cfg_prevGroup   key_prevGroupnum (64), key_group0..63 (CPrwGroup, 156)
// Device, input and output keys are numbered from 0 over the slots in use; the slot travels in the
// record's first 32 bits. Lock rooms and list links are written as zeros, and so is the Windows
// logon password of the system settings (it is kept nowhere).
#pragma once

#include "core/settings_records.h"
#include "platform/win32/win32.h"

#include <string>
#include <vector>

// What went wrong during an export or a restore, one line per failure (for the operator and the
// developer log). Empty when everything went through.
struct CfgReport {
    std::vector<std::string> failures;
    // The failures already in the operator's words (the interface's language).
    std::vector<std::string> told;
    void Fail(const char* format, ...);
    bool Ok() const { return failures.empty(); }
};

// What the operator is shown of a report, one line each, in the interface's language: the parts of
// the configuration that were not restored (by name, each once), the lines already in the
// operator's words, and a line for a backup file that could not be read or written. The report's
// own lines are for the log.
std::string CfgReportForOperator(const CfgReport& report);

// The backup folder: the program folder stored as "AppPath" in the registry settings (the program's
// own folder when that is missing) followed by "\CONFIG\".
std::string GetConfigBackupFolder();
// The name offered for a new backup: "%04d-%02d-%02d-%02d-%02d-%02d" of the local time, e.g.
// "2012-09-10-08-05-33" (the file is that name plus ".ini").
std::string MakeConfigBackupName(const SYSTEMTIME& time);

// Writes the configuration of theApp (users from `users`, the user manager's list; e-maps from the
// database; the TV-wall layout from its file; alarm sounds from theApp's list) into the file at
// `path`, creating its folder. The file is written beside the target and put in its place only when
// complete, so a failed export leaves an earlier file as it was. 1 when every key was written, 0
// otherwise (each failure in the report).
int ExportCfgFile(const char* path, const std::vector<NvrUserRecord>& users, CfgReport* report);

// Restores the configuration from the file into the database (start-up then loads it). Every
// section is restored on its own, and each record is checked before it is saved: its checksum and
// length, the slot or index it names, its texts terminated within their fields; the user list must
// keep the administrator (id 0, type 0) with unique ids 0..15 and unique names, or the users stay
// as they are. The user list is restored only on behalf of `importer` (the account name that chose
// the backup), under the rule of every account change (CUserManager::ChangePermitted): the importer
// an enabled administrator of the station, the built-in administrator left enabled, an
// administrator and with all its rights; otherwise the users stay as they are and the report says
// why in the operator's language. E-maps are emptied first whatever the file holds, unless the file
// was cut: a file without the export's last entry (the last preview group) is reported as cut, with
// every count, TV-wall layout or list it lost, and the e-maps and alarm sounds it lost keep their
// stored rows. 1 when everything in the file was restored, 0 when anything was refused or failed
// (each in the report, also written to the developer log).
int ImportCfgFile(const char* path, CfgReport* report, const char* importer = nullptr);

// The start-up restore: the file named by the registry's "ConfigName" in the backup folder, on
// behalf of its "ConfigImporter".
int ImportCfgParam(CfgReport* report = nullptr);
// The restore of the backup `configName` (a file name only: a name holding a path is refused) in
// the backup folder; the form ApplyConfigFlags (engine/startup.h) takes as its restore step.
int RestoreConfigBackup(const char* configName);
int RestoreConfigBackup(const char* configName, CfgReport* report, const char* importer = nullptr);
// The restore at start-up, before the configuration is loaded: the configuration is loaded first, so
// that each change is checked against the station's records as at run time (the exception kinds'
// slots), the backup is restored, and the loaded copy is dropped again, start-up then loads what
// the tables hold. The user manager must have its store. As RestoreConfigBackup.
int RestoreConfigAtStart(const char* configName, CfgReport* report, const char* importer = nullptr);

// Queues the system-log entry of an export: operation (major 3), minor type 360, the operator.
void LogCfgExport(const char* operatorName);
