// A scripted Vidmesh for tests and the scripted host: one device state shared by every instance
// made from it, with the answers set by the script and every call recorded in order.
#pragma once

#include "controls/shared/vidmesh.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ctl {

struct FakeDevice {
    std::mutex lock;
    // Answers.
    int loginResult = 0; // the user id; negative refuses
    int lastError = 0;
    std::string deviceInfo;
    std::string ipConfig;
    bool fetchIpConfig = true;
    std::string serverName = "Station";
    std::map<int, std::string> channelNames;  // device channel -> name
    std::map<int, std::string> recordAnswers; // record type -> text
    std::string logAnswer;
    std::string playTime;                   // the time a playback shows (GetPlayTime)
    std::set<std::string> unplayableStarts; // FindsPlayBack refuses a span from these times (error 35)
    std::string videoEffect = "<VideoEffect><Bright>6</Bright><Contrast>7</Contrast>"
                              "<Saturation>8</Saturation><Hue>9</Hue></VideoEffect>";
    std::set<int> refusedChannels; // StartRealPlay / StartZeroChannelPlay fail for these
    bool stopRecordResult = true;
    bool logoutResult = true;
    // The calls as "Name(args)" in order, from every instance.
    std::vector<std::string> calls;
    int nextHandle = 100;
    // A played-back stream ends (StopPlayBack, or the call that DetachPlayBack returns) only while
    // streams are not held: held, it stands for a stream that does not end at once.
    bool holdStreams = false;
    int streamsEnded = 0;
    std::condition_variable streamsReleased;
    void ReleaseStreams();
    void EndStream();

    std::unique_ptr<CVidmesh23> MakeInstance();
    void Record(const std::string& call);
    std::vector<std::string> Calls(const std::string& prefix);
};

} // namespace ctl
