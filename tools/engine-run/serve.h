// The remote access server inside engine-run (--serve): clients of the device protocol log in to the
// running engine and watch its cameras live.
#pragma once

#include <string>

// Registers the live stream buffers with the engine; before devices are added.
void ServePrepare();
// Starts the server on "[address:]port" with the accounts of the database, the remote configuration
// server on the same address and `configPort`, and the alarm uploader. With a tap folder, every
// byte the engine receives of each camera's main and sub stream is also written to
// "<tap>/ch<N>-main.bin" and "<tap>/ch<N>-sub.bin" (N the 1-based channel). The network record
// takes the served port as its client port and `httpPort` (when not 0) as its web server's port.
bool ServeStart(const std::string& where, const std::string& tap, int configPort = 65535, int httpPort = 0);
void ServeStop();
