// Command strings over the wave output: each alias owns one opened sound (the whole file decoded to
// 16-bit PCM) and, while it plays, one wave-output device. The position is the time played, taken
// from the clock since the sound started, so it reaches the length when the sound has ended.
#include "platform/mm/mci.h"
#include "platform/mm/mmsystem.h"
#include "wave_load.h"
#include "platform/win32/paths.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mm {

// Parses a command string into words and runs open, play, stop, close or status on a sound kept in
// a shared table by lower-case name. Open decodes the file through LoadWave, which fills the
// format and samples only on success. Play hands the samples to a wave-output device, and a
// repeating sound also gets a feeder thread that queues them again. One lock guards the table and
// the playing state. StopLocked runs under that lock, but the feeder it returns must be joined
// after unlocking, because the feeder needs the lock to leave its wait.
bool LoadWave(SDL_RWops* rw, WAVEFORMATEX* format, std::vector<BYTE>* samples) {
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 size = 0;
    // The 1 makes SDL close rw, on failure too, so callers must not close it themselves.
    if (SDL_LoadWAV_RW(rw, 1, &wav, &data, &size) == nullptr)
        return false;
    // Mono stays mono and anything wider is mixed down to stereo; the sample rate is kept, so no
    // resampling takes place.
    const Uint8 channels = std::min<Uint8>(wav.channels, 2);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16LSB, channels, wav.freq) < 0) {
        SDL_FreeWAV(data);
        return false;
    }
    // SDL converts in place and may need len_mult times the input size while it works, so the
    // buffer is allocated that large and cut to the real result afterwards.
    std::vector<BYTE> buffer(size_t(size) * std::max(cvt.len_mult, 1));
    std::memcpy(buffer.data(), data, size);
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = int(size);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0)
        return false;
    buffer.resize(cvt.needed ? size_t(cvt.len_cvt) : size);
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = channels;
    format->nSamplesPerSec = DWORD(wav.freq);
    format->wBitsPerSample = 16;
    format->nBlockAlign = WORD(2 * channels);
    // For 44100 Hz stereo the block is 4 bytes and the rate 176400 bytes a second; Load divides by
    // this rate to get the length.
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    *samples = std::move(buffer);
    return true;
}

} // namespace mm

namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Splits a command into words; false on a missing closing quote.
bool SplitWords(const char* command, std::vector<std::string>& words) {
    const char* p = command;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (*p == '\0')
            return true;
        std::string word;
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (end == nullptr)
                return false;
            word.assign(p + 1, end);
            p = end + 1;
        } else {
            // A quote also ends an unquoted word, so alias"my song" gives two words. An empty pair
            // of quotes gives an empty word, which Open rejects.
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '"')
                word += *p++;
        }
        words.push_back(word);
    }
}

// One opened sound. The table holds it by pointer, so its address stays fixed while the feeder and
// the device header refer to it. The samples must not be resized while a device is open, since the
// header points into them.
struct Sound {
    std::string path;
    std::string type;
    WAVEFORMATEX format{};
    std::vector<BYTE> samples;
    DWORD lengthMs = 0;

    // Playing state, under the table lock.
    HWAVEOUT out = nullptr;
    WAVEHDR header{};
    bool playing = false;
    bool repeat = false;
    Clock::time_point started;
    // Position reported while not playing: 0 before the first play, then the place where the sound
    // was last stopped.
    DWORD stoppedAt = 0;
    std::thread feeder; // writes the samples again while repeating
    std::condition_variable stopFeeder;

    // Needs the table lock. With a length of 1500 ms and 4000 ms since the start, a repeating
    // sound is at 4000 % 1500 = 1000, and a single play stays at 1500.
    DWORD PositionMs(Clock::time_point now) const {
        if (!playing)
            return stoppedAt;
        const auto played =
            DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
        if (repeat)
            return lengthMs == 0 ? 0 : played % lengthMs;
        return std::min(played, lengthMs);
    }
};

std::mutex g_lock;
// By lower-case name. Never destroyed: a sound still repeating when the program ends keeps its feeder
// thread until the process is gone.
std::map<std::string, std::unique_ptr<Sound>>& g_sounds = *new std::map<std::string, std::unique_ptr<Sound>>;

// Reads a WAV file and converts it to 16-bit samples of at most two channels.
MCIERROR Load(const std::string& path, Sound& sound) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr)
        return MCIERR_FILE_NOT_FOUND;
    if (!mm::LoadWave(file, &sound.format, &sound.samples))
        return MCIERR_INVALID_FILE;
    // 352800 bytes at 176400 bytes a second give 2000 ms. The product is taken in 64 bits because
    // size times 1000 passes 32 bits from about 4.3 MB on.
    sound.lengthMs = sound.format.nAvgBytesPerSec == 0
                         ? 0
                         : DWORD(uint64_t(sound.samples.size()) * 1000 / sound.format.nAvgBytesPerSec);
    return 0;
}

// Ends the playing device; the feeder is joined outside the lock by the caller.
std::thread StopLocked(Sound& sound) {
    if (sound.playing) {
        // Taken before the flag is cleared, since PositionMs returns the old stoppedAt once
        // playing is false.
        sound.stoppedAt = sound.PositionMs(Clock::now());
        sound.playing = false;
    }
    sound.stopFeeder.notify_all();
    if (sound.out != nullptr) {
        // The reset makes the device give the header back; a header still queued could not be
        // unprepared.
        waveOutReset(sound.out);
        waveOutUnprepareHeader(sound.out, &sound.header, sizeof sound.header);
        waveOutClose(sound.out);
        sound.out = nullptr;
    }
    // Leaves the sound without a thread; the result is not joinable if the sound was not
    // repeating.
    return std::move(sound.feeder);
}

void JoinFeeder(std::thread feeder) {
    // Joining an empty thread would throw, and sounds played once have no feeder.
    if (feeder.joinable())
        feeder.join();
}

// Queues the samples again shortly before each round ends, until the sound stops.
void Feed(Sound* sound) {
    // Held except during the wait, so the sound cannot be stopped or its device closed between the
    // check of playing and the write.
    std::unique_lock<std::mutex> guard(g_lock);
    for (int round = 1;; ++round) {
        // The lead is 200 ms or half the length if that is shorter: a 1000 ms sound is queued
        // again at 800 and 1800 ms, a 300 ms one at 150 and 450 ms. Counting from the start rather
        // than from the last wake-up keeps delays from adding up.
        const auto due = sound->started + std::chrono::milliseconds(uint64_t(sound->lengthMs) * round) -
                         std::chrono::milliseconds(std::min<DWORD>(sound->lengthMs / 2, 200));
        // True means the sound was stopped; false means the time came and the next round is due.
        if (sound->stopFeeder.wait_until(guard, due, [&] { return !sound->playing; }))
            return;
        waveOutWrite(sound->out, &sound->header, sizeof sound->header);
    }
}

// Expects the file as the second word, then keyword and value pairs in either order, as in: open
// "a b.wav" type waveaudio alias song.
MCIERROR Open(const std::vector<std::string>& w) {
    if (w.size() < 2)
        return MCIERR_MISSING_PARAMETER;
    std::string type, alias;
    bool haveType = false, haveAlias = false;
    for (size_t i = 2; i < w.size(); i += 2) {
        const std::string key = Lower(w[i]);
        bool* seen = key == "type" ? &haveType : key == "alias" ? &haveAlias : nullptr;
        if (seen == nullptr)
            return MCIERR_UNRECOGNIZED_KEYWORD;
        if (*seen)
            return MCIERR_DUPLICATE_FLAGS;
        if (i + 1 >= w.size() || w[i + 1].empty())
            return MCIERR_MISSING_PARAMETER;
        *seen = true;
        (key == "type" ? type : alias) = w[i + 1];
    }
    if (w[1].empty())
        return MCIERR_MISSING_PARAMETER;
    // Without an alias the sound goes by the file name exactly as it was written in the command,
    // apart from case.
    const std::string name = Lower(haveAlias ? alias : w[1]);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // An early check that spares decoding the file. The lock is released while loading, so the
        // emplace below decides again and drops the new sound if the name was taken meanwhile.
        if (g_sounds.count(name) != 0)
            return MCIERR_DUPLICATE_ALIAS;
    }
    const std::string path = win32::NativePath(w[1].c_str());
    if (path.empty())
        return MCIERR_FILE_NOT_FOUND;
    auto sound = std::make_unique<Sound>();
    sound->path = path;
    sound->type = Lower(type);
    if (MCIERROR error = Load(path, *sound))
        return error;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_sounds.emplace(name, std::move(sound)).second)
        return MCIERR_DUPLICATE_ALIAS;
    return 0;
}

// Starts from the beginning, also when the sound is already playing.
MCIERROR Play(Sound& sound, bool repeat) {
    std::unique_lock<std::mutex> guard(g_lock);
    std::thread old = StopLocked(sound);
    guard.unlock();
    // The old feeder must be gone before playing is set again, or it would miss the stop and go on
    // feeding the new device.
    JoinFeeder(std::move(old));
    guard.lock();
    if (waveOutOpen(&sound.out, WAVE_MAPPER, &sound.format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        sound.out = nullptr;
        return MCIERR_CANNOT_LOAD_DRIVER;
    }
    sound.header = WAVEHDR{};
    sound.header.lpData = reinterpret_cast<LPSTR>(sound.samples.data());
    sound.header.dwBufferLength = DWORD(sound.samples.size());
    waveOutPrepareHeader(sound.out, &sound.header, sizeof sound.header);
    sound.started = Clock::now();
    sound.playing = true;
    sound.repeat = repeat;
    waveOutWrite(sound.out, &sound.header, sizeof sound.header);
    // Started last, with the lock still held, so the feeder first sees the sound fully set up. A
    // zero length is left out because each round would be due at once and the loop would never
    // wait.
    if (repeat && sound.lengthMs > 0)
        sound.feeder = std::thread(Feed, &sound);
    return 0;
}

MCIERROR Answer(const std::string& text, LPSTR out, UINT size) {
    // Room for the terminating zero is required: "1500" needs a buffer of 5. On overflow the
    // buffer keeps the empty string set at the start of the command.
    if (out == nullptr || size <= text.size())
        return MCIERR_PARAM_OVERFLOW;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

} // namespace

MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND) {
    if (returnString != nullptr && returnLength > 0)
        returnString[0] = '\0';
    std::vector<std::string> w;
    if (command == nullptr)
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (!SplitWords(command, w))
        return MCIERR_NO_CLOSING_QUOTE;
    if (w.empty())
        return MCIERR_UNRECOGNIZED_COMMAND;
    const std::string verb = Lower(w[0]);
    if (verb == "open")
        return Open(w);
    // Checked before the word count, so an unknown verb is reported as such even when no name
    // follows.
    if (verb != "play" && verb != "stop" && verb != "close" && verb != "status")
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (w.size() < 2)
        return MCIERR_MISSING_PARAMETER;
    Sound* sound = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto found = g_sounds.find(Lower(w[1]));
        if (found == g_sounds.end())
            return MCIERR_INVALID_DEVICE_NAME;
        sound = found->second.get();
    }
    // Commands on one name come from one caller at a time; the table lock guards the playing state.
    if (verb == "play") {
        if (w.size() > 3 || (w.size() == 3 && Lower(w[2]) != "repeat"))
            return MCIERR_UNRECOGNIZED_KEYWORD;
        return Play(*sound, w.size() == 3);
    }
    if (verb == "status") {
        if (w.size() != 3)
            return w.size() < 3 ? MCIERR_MISSING_PARAMETER : MCIERR_UNRECOGNIZED_KEYWORD;
        const std::string item = Lower(w[2]);
        std::lock_guard<std::mutex> guard(g_lock);
        // Read under the lock so that a play cannot set a start time later than it, which would
        // make the elapsed time negative.
        const auto now = Clock::now();
        if (item == "length")
            return Answer(std::to_string(sound->lengthMs), returnString, returnLength);
        if (item == "position")
            return Answer(std::to_string(sound->PositionMs(now)), returnString, returnLength);
        if (item == "mode") {
            // The flag stays set when a single play runs out, so its end is recognised by the
            // position reaching the length.
            const bool playing =
                sound->playing && (sound->repeat || sound->PositionMs(now) < sound->lengthMs);
            return Answer(playing ? "playing" : "stopped", returnString, returnLength);
        }
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    if (w.size() > 2)
        return MCIERR_UNRECOGNIZED_KEYWORD;
    // Stop and close share this path; stop keeps the decoded samples, so the sound can be played
    // again without reading the file.
    std::unique_lock<std::mutex> guard(g_lock);
    std::thread feeder = StopLocked(*sound);
    std::unique_ptr<Sound> closed;
    if (verb == "close") {
        auto found = g_sounds.find(Lower(w[1]));
        // Takes ownership out of the table so that the sound outlives its feeder: it is freed on
        // return, after the join.
        closed = std::move(found->second);
        g_sounds.erase(found);
    }
    guard.unlock();
    JoinFeeder(std::move(feeder));
    return 0;
}
