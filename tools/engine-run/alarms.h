// The alarm demo of engine-run: a motion alarm on the second simulated camera and what its linkage
// does (alarm recording with pre-record, PTZ preset and return, relay on and off, sound, log rows,
// mail and e-map hooks), checked and reported line by line.
#pragma once

#include "tools/devsim/simulator.h"

#include <string>

// The mail of the alarm demo: the SMTP server written into the database's mail record (none: the
// record as it is) and the mail sender's ticker second.
struct AlarmMailOptions {
    std::string server; // HOST:PORT
    unsigned tickMs = 1000;
};

// Writes SMTP server HOST:PORT into the database's mail record (account from TAVO_MAIL_USER and
// TAVO_MAIL_PASSWORD); false when the record was not written.
bool StoreMailServer(const std::string& server);
// Sets the alarm modules up (before the devices are added or logged in).
void AlarmsPrepare(const AlarmMailOptions& mail);
// Runs the demo on device slot `slot` served by `sim`; true when every step did what it should.
bool AlarmsRun(devsim::Simulator& sim, long slot);
// Where the alarm events go besides the counters (the alarm centre of --serve; null: none).
void AlarmsUseCentre(class IAlarmCentre* centre);
// Stops the alarm modules.
void AlarmsStop();
