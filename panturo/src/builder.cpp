// The command builder: turns one command for one channel into serial frames, and the repeat
// threads that resend held movements.
#include "module_state.h"
#include "protocol_table.h"

#include <algorithm>
#include <cstring>

namespace panturo {
namespace {

// Room for the longest template, the frames that grow by a few bytes, and byte stuffing that
// may double every byte.
constexpr int kFrameCapacity = 2 * (kTemplateBytes + 4);

// A frame being built. The array starts as zeros and may hold more than is sent: len says how many
// bytes go out, and bytes from len on are working data, such as an address base read from the
// template.
struct Frame {
    BYTE b[kFrameCapacity]{};
    int len = 0;
};

enum class Outcome {
    Go,      // go on to the stop step, the checksum and the sending
    Done,    // the rule has sent what it sends; the result stands
    Nothing, // nothing is sent; the result is 0
    Refuse,  // the protocol's description does not fix what to send; the result is -1
};

// The index tests take a command number with the stop bit already removed, so a start and its stop
// give the same answer.
bool IsLens(int i) {
    return i >= 11 && i <= 16;
}
bool IsTilt(int i) {
    return i == 21 || i == 22;
}
bool IsPan(int i) {
    return i == 23 || i == 24;
}
bool IsMove(int i) {
    return i >= 21 && i <= 24;
}
// Diagonals move both axes, so IsTilt and IsPan are both false for them. Speed rules of the form
// "IsTilt ? 0 : speed" rely on this to fill both speed bytes.
bool IsDiagonal(int i) {
    return i >= 25 && i <= 28;
}

// Stops that send a frame: run track, auto pan, moves and lens commands, auxiliaries off.
bool SendableStop(BYTE command) {
    // A stop is the bitwise complement of its start command, so the numbers read backwards: 219 is
    // the stop of 36, 226..244 are the stops of 29..11, and 248..254 those of 7..1.
    return command == 219 || (command >= 226 && command <= 244) || (command >= 248 && command <= 254);
}

// Protocols whose description leaves the bytes of every command open: the address goes into a
// template byte beyond the frame (1, 19, 29, 51), the speed position of every move is not
// given (4), the frame grows into unknown template bytes (62) or a second frame comes from
// unknown template bytes (65).
bool RefusedProtocol(int protocol) {
    switch (protocol) {
    case 1:
    case 4:
    case 19:
    case 29:
    case 51:
    case 62:
    case 65:
        return true;
    default:
        return false;
    }
}

// Decides in Build::Run whether PelcoRule or ProtocolRule handles the command. Protocol 15 is not
// listed: ProtocolRule serves it, although it shares a stop case with 24.
bool PelcoFamily(int protocol) {
    switch (protocol) {
    case 3:
    case 8:
    case 24:
    case 25:
    case 40:
    case 68:
    case 70:
        return true;
    default:
        return false;
    }
}

// Works over bytes from..to, both ends included. As an example, bytes that add up to 300 give 45
// for modulo 255, 44 for modulo 256, 212 for the negated sum and 211 for the complement.
BYTE Checksum(LONG kind, const BYTE* b, int from, int to, int protocol) {
    unsigned sum = 0;
    BYTE x = 0;
    for (int i = from; i <= to; ++i) {
        sum += b[i];
        x ^= b[i];
    }
    switch (kind) {
    case kSumXor:
        return x;
    case kSumMod255:
        return BYTE(sum % 255);
    case kSumMod127:
        return BYTE(sum % 127);
    case kSumNeg:
        // Adding this byte to the summed range gives 0 modulo 256: 300 + 212 = 512.
        return BYTE(0u - sum);
    case kSumMod256:
        return BYTE(sum);
    case kSumComplement:
        return protocol == 67 ? BYTE(~sum & 0x7F) : BYTE(~sum);
    case kSum32Minus:
        return BYTE(32u - sum);
    case kSumLow7:
        return BYTE(sum & 0x7F);
    default:
        return 0;
    }
}

// Sum modulo 256 over an inclusive range, for the rules and the repeat thread, which place check
// bytes themselves instead of through ComputeChecksum.
BYTE SumOf(const BYTE* b, int from, int to) {
    unsigned sum = 0;
    for (int i = from; i <= to; ++i)
        sum += b[i];
    return BYTE(sum);
}

BYTE XorOf(const BYTE* b, int from, int to) {
    BYTE x = 0;
    for (int i = from; i <= to; ++i)
        x ^= b[i];
    return x;
}

// SAE: the speed frame that goes ahead of a pan or tilt frame.
Frame SaeSpeedFrame(const Frame& frame, int index) {
    // Works on a copy, so the caller's move frame keeps its own bytes 2 to 5. The axis that moves
    // gets 160 and the other 0: tilt sets byte 4, pan sets byte 3. The sum comes last because it
    // covers these bytes.
    Frame speed = frame;
    speed.b[2] = 14;
    speed.b[3] = IsTilt(index) ? 0 : 160;
    speed.b[4] = IsTilt(index) ? 160 : 0;
    speed.b[5] = SumOf(speed.b, 0, 4);
    return speed;
}

// Start block of a repeat thread, owned and freed by the thread.
struct RepeatStart {
    // The block carries copies of what the thread needs, so the thread reads neither the Build
    // object, which is gone by then, nor the channel's ramp, which later commands change. The ramp
    // is the value at the moment the thread starts.
    int channel;
    int protocol;
    DWORD address;
    BYTE command;
    LONG param1;
    LONG param2;
    BYTE ramp;
    HANDLE event;
};

DWORD WINAPI RepeatThread(LPVOID parameter);

// PHLIPS address: 0 sends nothing, 1..128 in byte 2, above that byte 1 = 1 and byte 2.
bool PhilipsAddress(BYTE* b, DWORD address) {
    // Address 128 gives byte 2 = 127 and leaves byte 1 as the template has it; 129 gives byte 1 =
    // 1 and byte 2 = 0; 256, the highest BuildCommand accepts, gives 1 and 127.
    if (address == 0)
        return false;
    if (address <= 128) {
        b[2] = BYTE(address - 1);
    } else {
        b[1] = 1;
        b[2] = BYTE(address - 129);
    }
    return true;
}

// State for building one command. Run drives the steps in order, and each step edits f or sends
// frames itself and reports through Outcome whether the next step still applies. The object lives
// on BuildCommand's stack, inside the scope of the channel lock, because it changes the channel's
// ramp and thread handle.
struct Build {
    int channel;
    int protocol;
    DWORD address;
    BYTE command;
    int index;
    bool stop;
    LONG param1, param2, route, point, value;
    bool repeat;
    Channel& chan;
    const ProtocolRecord& rec;
    Frame f;
    // Copies of the record's checksum layout, so that a rule can move the checksum for one frame
    // without touching the shared table. They are initialised from rec and must stay declared
    // after it.
    LONG checksumFrom, checksumTo, checksumPos;
    int result = 0;

    // The index is the command without its stop bit: 234 has the top bit set and becomes 21, with
    // stop true.
    Build(int ch, int proto, DWORD addr, BYTE cmd, LONG p1, LONG p2, LONG r, LONG pt, LONG v, bool rep)
        : channel(ch), protocol(proto), address(addr), command(cmd), index(cmd & 0x80 ? BYTE(~cmd) : cmd),
          stop(cmd & 0x80), param1(p1), param2(p2), route(r), point(pt), value(v), repeat(rep),
          chan(ChannelAt(ch)), rec(Record(proto)), checksumFrom(rec.checksumFrom), checksumTo(rec.checksumTo),
          checksumPos(rec.checksumPos) {}

    // The conversion to unsigned makes a negative param2 very large, so it falls into the "above
    // 7" branches. Level 0 leaves the speed to the template and the ramp.
    unsigned Level() const { return unsigned(param2); }
    // The ramp lives in the channel, so it survives from one call to the next. Each call reloads
    // the template, which means the ramp is an offset from the template's speed and not from the
    // last speed sent.
    BYTE& Ramp() { return chan.ramp; }

    // A short or failed send turns the result into -1, and later sends that succeed do not clear
    // it. An empty frame is skipped and leaves the result as it is.
    void Send(const BYTE* bytes, int count) {
        if (count <= 0)
            return;
        if (SendFrame(protocol, bytes, count) != count)
            result = -1;
    }

    // The position test serves rules that shorten f.len: a checksum that would fall outside the
    // frame is not written. Rules that change bytes after this step would send an outdated
    // checksum.
    void ComputeChecksum(Frame& frame) {
        if (rec.checksumKind == kSumNone || checksumPos >= frame.len)
            return;
        frame.b[checksumPos] = Checksum(rec.checksumKind, frame.b, checksumFrom, checksumTo, protocol);
    }

    // Ownership of the start block passes to the thread, which deletes it. If CreateThread fails
    // nobody else would, so it is deleted here. That failure does not change the result of the
    // command.
    void StartRepeat() {
        auto* start =
            new RepeatStart{channel, protocol, address, command, param1, param2, Ramp(), chan.event};
        chan.thread = CreateThread(nullptr, 0, RepeatThread, start, 0, nullptr);
        if (!chan.thread)
            delete start;
    }

    // Returning Done makes Run skip its own checksum and sending, so both happen here. A rule must
    // have finished its bytes and the ramp before calling this.
    Outcome SendThenRepeat() {
        ComputeChecksum(f);
        Send(f.b, f.len);
        StartRepeat();
        return Outcome::Done;
    }

    // Here nothing is sent on the caller's thread. The first frame comes from RepeatThread after
    // its first wait and pause, and a failure there does not reach the result.
    Outcome RepeatOnly() {
        StartRepeat();
        return Outcome::Done;
    }

    int Run();
    Outcome Kalatel();
    Outcome WriteAddress();
    Outcome PelcoRule();
    Outcome ProtocolRule();
    Outcome StopTreatment();
    Outcome MoveStop();
    void ZeroFill();
    Outcome DefaultStop();
    void Finish();
};

// Runs template, address, protocol rule, stop step, checksum and sending in that order. The
// address goes in before the rules because several of them sum or reuse the address byte, and the
// stop step comes after them because it edits a finished start frame.
int Build::Run() {
    if (RefusedProtocol(protocol))
        return -1;
    // Kalatel comes before the template test, so the commands it sends as key sequences need no
    // template. Outcome Go falls through to the ordinary path.
    if (protocol == 13) {
        Outcome o = Kalatel();
        if (o == Outcome::Nothing)
            return 0;
        if (o == Outcome::Refuse)
            return -1;
        if (o == Outcome::Done)
            return result;
    }
    if (!TemplateKnown(protocol, index))
        return -1;

    f.len = rec.frameLength;
    // Copies the whole template and not just frameLength bytes, because WriteAddress may read the
    // byte right behind the frame.
    std::memcpy(f.b, rec.commands[index], kTemplateBytes);

    // These limits hold for every command of this protocol, not just presets. A param1 of -1
    // counts as 0, and the highest accepted value, 126, becomes 127 once PelcoRule adds 1.
    if (protocol == 68) { // TIANDI
        if (param1 == -1)
            param1 = 0;
        if (address > 127 || param1 >= 127)
            return 0;
    }

    Outcome o = WriteAddress();
    // Each step runs only while the outcome is still Go. The rules also run for stops, which is
    // why most of their branches test stop themselves.
    if (o == Outcome::Go)
        o = PelcoFamily(protocol) ? PelcoRule() : ProtocolRule();
    if (o == Outcome::Go && stop)
        o = StopTreatment();
    switch (o) {
    case Outcome::Nothing:
        return 0;
    case Outcome::Refuse:
        return -1;
    case Outcome::Done:
        return result;
    case Outcome::Go:
        break;
    }
    // The checksum must be ready before Finish, which appends the end mark behind it and escapes
    // it along with the data.
    ComputeChecksum(f);
    Finish();
    Send(f.b, f.len);
    return result;
}

// Puts the address into f in the form the protocol uses. The low four bits of addressPos are the
// byte position; the kAddrBase flag picks the base form.
Outcome Build::WriteAddress() {
    BYTE* b = f.b;
    const LONG pos = rec.addressPos & 0x0F;
    // The base byte lies just behind the frame, at index frameLength, and is not sent. A base of
    // 128 with address 5 writes 133. This form returns before the switch, so the cases below do
    // not apply to it.
    if (rec.addressPos & kAddrBase) {
        b[pos] = BYTE(b[rec.frameLength] + address);
        return Outcome::Go;
    }
    switch (protocol) {
    case 13: { // three decimal digits in bytes 3..5
        b[3] = BYTE('0' + address / 100 % 10);
        b[4] = BYTE('0' + address / 10 % 10);
        b[5] = BYTE('0' + address % 10);
        return Outcome::Go;
    }
    case 66:
        b[0] = BYTE(address + 0x7F);
        return Outcome::Go;
    // Splits the address into two bits and six bits: address 130 gives 0xC0 + 2 = 0xC2 and 0x80 +
    // 2 = 0x82.
    case 67:
        b[0] = BYTE(0xC0 + (address / 64 & 3));
        b[1] = BYTE(0x80 + (address & 0x3F));
        return Outcome::Go;
    case 53: { // PARCO: two decimal digits, addresses above 99 as 0
        DWORD a = address > 99 ? 0 : address;
        b[pos] = BYTE('0' + a / 10);
        b[pos + 1] = BYTE('0' + a % 10);
        return Outcome::Go;
    }
    case 57:
        b[1] = BYTE(address + 0x80);
        return Outcome::Go;
    case 34:
        b[1] = b[2] = BYTE(address);
        return Outcome::Go;
    case 44: // PANASONIC: decimal tens and units
        b[pos] = BYTE('0' + address / 10 % 10);
        b[pos + 1] = BYTE('0' + address % 10);
        return Outcome::Go;
    // Two base-16 digits counted up from '0', so the values 10 to 15 become the characters ':' to
    // '?' and not letters. Address 26 gives '1' and ':'.
    case 10:
        b[pos] = BYTE('0' + address / 16);
        b[pos + 1] = BYTE('0' + address % 16);
        return Outcome::Go;
    case 50:
        return PhilipsAddress(b, address) ? Outcome::Go : Outcome::Nothing;
    // From here on, several cases limit the address without refusing it: outside the range the
    // template's own byte stays and the frame is still sent.
    case 72:
        if (address <= 31)
            b[1] = BYTE(address);
        return Outcome::Go;
    case 80:
        if (address >= 1 && address <= 223)
            b[1] = BYTE(address);
        return Outcome::Go;
    case 82:
        if (address <= 99)
            b[0] = BYTE(address + 0x80);
        return Outcome::Go;
    case 73:
    case 74:
    case 75:
    case 76:
    case 78:
    case 84:
    case 85:
        if (address <= 255)
            b[pos] = BYTE(address);
        return Outcome::Go;
    case 77:
        b[1] = 0;
        b[3] = 0;
        b[4] = BYTE(address);
        return Outcome::Go;
    case 79:
        b[1] = BYTE(address);
        b[2] = 1;
        b[9] = 0x5F;
        return Outcome::Go;
    case 83:
        b[1] = BYTE(address);
        b[3] = 0x80;
        return Outcome::Go;
    case 81: // HN_4304: two 7-bit address bytes, only on presets, lens commands and moves
        if (index == 8 || index == 39 || IsLens(index) || IsMove(index)) {
            // Seven bits per byte with the top bit set: address 200 gives 0xC8 (72 + 128) and
            // 0x81. Other commands of this protocol keep the template's bytes.
            b[2] = BYTE(0x80 | (address & 0x7F));
            b[3] = BYTE(0x80 | (address / 128 & 7));
            b[1] = (index == 8 || index == 39) ? BYTE(unsigned(param1) + 1u) : BYTE(0x80);
        }
        return Outcome::Go;
    default:
        b[pos] = BYTE(address);
        return Outcome::Go;
    }
}

// Speed bytes of a move in the Pelco layout: pan speed at speedPos, tilt speed after it.
Outcome Build::PelcoRule() {
    BYTE* b = f.b;
    // param1 counts presets from 0 and the frame from 1, so 0 is sent as 1. Protocol 40 takes the
    // number as it is.
    if (index == 8 || index == 9 || index == 39) {
        b[rec.presetPos] = BYTE(protocol == 40 ? unsigned(param1) : unsigned(param1) + 1u);
        return Outcome::Go;
    }
    if (!stop && (IsMove(index) || IsDiagonal(index))) {
        const int sp = rec.speedPos;
        unsigned level = Level();
        // Levels 1..7 map to 9..63. The axis that does not move gets 0, while a diagonal gets the
        // speed on both.
        if (level >= 1 && level <= 7) {
            BYTE speed = BYTE(level * 9);
            b[sp] = IsTilt(index) ? 0 : speed;
            b[sp + 1] = IsPan(index) ? 0 : speed;
        } else if (level > 7) {
            // The ramp is set as well because a later repeat may arrive with level 0: BuildCommand
            // does not compare param2 when it recognises a repeat. Such a repeat then goes on from
            // 15 to 31.
            b[sp] = IsTilt(index) ? 0 : 15;
            b[sp + 1] = IsPan(index) ? 0 : 15;
            Ramp() = 15;
        } else if (repeat) {
            // Level 0 on a repeat: the template speed plus 16, then plus 32, then plus 48, and 63
            // from the fourth repeat on. A new command at level 0 enters no branch and keeps the
            // template's speed.
            BYTE pan = 63, tilt = 63;
            if (Ramp() < 47) {
                Ramp() += 16;
                pan = BYTE(b[sp] + Ramp());
                tilt = BYTE(b[sp + 1] + Ramp());
            }
            // The axis that does not move keeps its template byte here, unlike the level branches
            // above, which clear it.
            if (!IsTilt(index))
                b[sp] = pan;
            if (!IsPan(index))
                b[sp + 1] = tilt;
        }
        // The speed bytes just written to f are not sent: the thread starts from the template and
        // works the speed out again from param2 and the ramp. A change to the speed rule for this
        // protocol has to be made in both places.
        if (protocol == 68)
            return RepeatOnly();
        return Outcome::Go;
    }
    if (protocol == 68 && !stop && IsLens(index))
        return RepeatOnly();
    if (protocol == 8 && !stop && index >= 30 && index <= 38) { // Pelco-D cruise frames
        BYTE b2 = 0, b3 = 0, b4 = 0, b5 = 0;
        switch (index) {
        case 30:
            // Clamping on the unsigned value keeps the byte in 1..127, and a negative param1 ends
            // up at 127.
            b2 = BYTE(std::min(unsigned(param1), 126u) + 1);
            b3 = 0x49;
            // Subtracting first makes 0 wrap to the largest value, so param2 = 0 gives 7, just
            // like 8 and above, while 1 gives 0.
            b4 = BYTE(std::min(unsigned(param2) - 1u, 7u));
            b5 = BYTE(std::min(unsigned(value), 255u));
            break;
        case 31:
            // Here value chooses the operation: 1 uses the route, limited to 5, 2 leaves byte 5 at
            // zero, and other values send nothing and return 0.
            if (value == 1) {
                b3 = 0x47;
                b5 = BYTE(std::min(unsigned(route), 5u));
            } else if (value == 2) {
                b3 = 0x4B;
            } else {
                return Outcome::Nothing;
            }
            break;
        case 32:
            return Outcome::Nothing;
        case 33:
            b3 = 0x4D;
            b5 = BYTE(std::min(unsigned(route), 5u));
            break;
        case 37:
            b3 = 0x4F;
            b4 = 1;
            b5 = BYTE(std::min(unsigned(route), 5u));
            break;
        case 38:
            b3 = 0x51;
            break;
        default:
            return Outcome::Go; // 34..36: their templates
        }
        // All four bytes are replaced together, so those a case left at zero also clear what the
        // template had there. The checksum follows in Run.
        b[2] = b2;
        b[3] = b3;
        b[4] = b4;
        b[5] = b5;
        return Outcome::Go;
    }
    // Route 0 sends the template unchanged, 1 replaces the preset, and any other route sends
    // nothing with result 0.
    if (protocol == 70 && !stop && index == 37) { // USNT run cruise: go to preset 53
        if (route == 1)
            b[5] = 53;
        else if (route != 0)
            return Outcome::Nothing;
    }
    return Outcome::Go;
}

// The rules of the protocols outside the Pelco family. Only what their descriptions fix is
// built; a path that needs a value they leave open is refused.
Outcome Build::ProtocolRule() {
    // Go hands the frame back to Run for the stop step, the checksum and the sending; Done means
    // the rule has sent its frames or started the thread.
    BYTE* b = f.b;
    const unsigned level = Level();
    const bool move = IsMove(index);
    switch (protocol) {
    case 11: // SAE: speed frame, command frame, then the repeat thread
        if (move && !stop) {
            const Frame speed = SaeSpeedFrame(f, index);
            Send(speed.b, speed.len);
            return SendThenRepeat();
        }
        if (IsLens(index) && !stop)
            return RepeatOnly();
        return Outcome::Go;
    case 12: // SAMSUNG: both speed bytes 16, ramping by 16 up to 64
        // The level is not read here. A new move sends 16, the repeats send 32, 48 and 64, and
        // then the speed stays at 64.
        if (move && !stop) {
            if (repeat && Ramp() < 48)
                Ramp() += 16;
            b[6] = b[7] = BYTE(std::min(16 + Ramp(), 64));
        }
        return Outcome::Go;
    case 13: // KALATEL_KTD_312: preset digits, and the speed character rises per repeat at level 0
        // The preset is added to the template's digit characters: 27 raises byte 0 by 2 and byte 1
        // by 7. Kalatel has already turned away values above 63.
        if (index == 8) {
            b[0] = BYTE(b[0] + unsigned(param1) / 10);
            b[1] = BYTE(b[1] + unsigned(param1) % 10);
        }
        if (move && !stop && level == 0 && repeat) {
            if (Ramp() < 2)
                Ramp() += 1;
            b[0] = BYTE(std::min(b[0] + Ramp(), int('3')));
        }
        return Outcome::Go;
    case 15: // TLPELCO_P
        if (index == 8 || index == 9 || index == 39)
            b[rec.presetPos] = BYTE(unsigned(param1) + 1u);
        if ((move || IsLens(index)) && !stop)
            return SendThenRepeat();
        return Outcome::Go;
    case 23: // HOWELL: 16 on a new command, +16 per repeat, 64 at most
        if (move && !stop) {
            if (repeat && Ramp() < 48)
                Ramp() += 16;
            b[3] = BYTE(std::min(16 + Ramp(), 64));
        }
        return Outcome::Go;
    case 34: // Demo_Speed
        if (move && !stop) {
            if (repeat && Ramp() < 48)
                Ramp() += 16;
            b[5] = b[6] = BYTE(std::min(16 + Ramp(), 64));
        }
        return Outcome::Go;
    // The shortened lengths apply to f.len only. The stop step for this protocol counts its
    // offsets from the record's full length and so is not affected by them.
    case 33: // EVI: memory commands carry the preset in byte 5; lens commands are 6 bytes
        if (index == 8 || index == 9 || index == 39) {
            b[5] = BYTE(param1);
            f.len = rec.frameLength - 2;
        } else if (index <= 19) {
            f.len = rec.frameLength - 3;
        }
        return Outcome::Go;
    case 32: // ADR8060: moves and lens commands are sent one byte short
        if (index >= 11 && index <= 28)
            f.len = rec.frameLength - 1;
        return Outcome::Go;
    case 42: // LG
        if (index >= 11 && index <= 24)
            b[3] = repeat ? '1' : '0';
        return Outcome::Go;
    case 43:   // D_MAX
    case 46: { // INFINOVA
        if (!move || stop)
            return Outcome::Go;
        // Indexed by level - 1: level 3 on a D_MAX tilt gives 147. The two D_MAX rows are equal up
        // to level 4 and at level 7, and differ at 5 and 6.
        static const BYTE dmaxTilt[7] = {129, 138, 147, 156, 165, 174, 191};
        static const BYTE dmaxPan[7] = {129, 138, 147, 156, 181, 190, 191};
        static const BYTE infinova[7] = {31, 47, 63, 79, 95, 111, 127};
        const int sp = rec.speedPos;
        const int at = IsTilt(index) ? sp + 1 : sp;
        const int other = IsTilt(index) ? sp : sp + 1;
        BYTE speed;
        if (level >= 1 && level <= 7) {
            speed = protocol == 46  ? infinova[level - 1]
                    : IsTilt(index) ? dmaxTilt[level - 1]
                                    : dmaxPan[level - 1];
        } else if (level > 7) {
            speed = protocol == 46 ? 127 : IsTilt(index) ? 15 : 191;
        } else if (!repeat) {
            // A new move at level 0 leaves here with both template speed bytes, before the other
            // axis is cleared below.
            return Outcome::Go;
        } else {
            const int step = protocol == 46 ? 16 : 12, limit = protocol == 46 ? 96 : 178;
            if (Ramp() < limit) {
                // On protocol 46 the first six repeats add 16, 32 and so on up to 96 to the
                // template's speed; from the seventh on it is 127.
                Ramp() += step;
                speed = BYTE(b[at] + Ramp());
            } else {
                speed = protocol == 46 ? 127 : 191;
            }
        }
        b[at] = speed;
        b[other] = 0;
        return Outcome::Go;
    }
    case 44: // PANASONIC: the first 17 bytes, then the speed frame
        if ((move || index == 29) && !stop) {
            // Both parts are sent here, in this order, and Done keeps Run from sending f again. No
            // checksum step runs for them.
            Send(b, 17);
            BYTE c;
            if (level >= 1 && level <= 7) {
                c = BYTE('0' + level);
            } else if (level > 7) {
                c = '7';
            } else {
                // The ramp is an index into this row: '1' on a new move, '7' from the fifth repeat
                // on. The limit of 5 keeps it inside the table, and BuildCommand sets it back to 0
                // when the protocol changes.
                static const BYTE ramp[6] = {'1', '2', '4', '6', '8', '7'};
                if (repeat && Ramp() < 5)
                    Ramp() += 1;
                c = ramp[Ramp()];
            }
            const BYTE speed[9] = {0x3A, 0x32, 0x30, 0x32, 0x32, c, c, 0x30, 0x03};
            Send(speed, 9);
            return Outcome::Done;
        }
        return Outcome::Go;
    case 45: // KTD_348
        if ((move || IsLens(index) || index == 3) && !stop)
            return SendThenRepeat();
        return Outcome::Go;
    case 47: // LILIN: level 0 moves and lens go to the repeat thread
        if (move && !stop)
            return level == 0 ? SendThenRepeat() : Outcome::Refuse;
        if (IsLens(index) && !stop)
            return SendThenRepeat();
        return Outcome::Go;
    case 48: // IDOME_IVIEW_LCU: the ramp goes to a speed position that is not given
        if (move && level == 0 && repeat)
            return Outcome::Refuse;
        return Outcome::Go;
    case 49: { // DENNARD_DOME: signed speeds at level 0, frame one byte longer for moves
        // The extra byte moves the checksum range, its position and the length by one together.
        // stop is not tested, so the stop of a move has the same layout as its start.
        if (move || (index >= 11 && index <= 14)) {
            ++checksumTo;
            ++checksumPos;
            ++f.len;
        }
        if (move && !stop && level == 0) {
            if (repeat && Ramp() < 117)
                Ramp() += 15;
            // A new move has magnitude 10, the first repeat 25, then 40, up to the limit of 127.
            // Tilt down (22) and pan left (23) are sent as two's complement: -25 becomes 231.
            const int magnitude = std::min(10 + Ramp(), 127);
            const bool negative = index == 22 || index == 23;
            const int at = IsTilt(index) ? rec.speedPos + 1 : rec.speedPos;
            b[at] = BYTE(negative ? -magnitude : magnitude);
        }
        return Outcome::Go;
    }
    case 50: // PHLIPS
        if ((move || IsLens(index) || index == 3) && !stop)
            return SendThenRepeat();
        return Outcome::Go;
    case 57: // YH_06
        if (index >= 11 && index <= 29 && !stop) {
            // Uses byte 1 as WriteAddress left it, so the address has to be written before this
            // rule runs.
            b[3] = BYTE(b[1] + address);
            return SendThenRepeat();
        }
        return Outcome::Go;
    case 61: // SAE_QUICKBALL
        if (move && !stop) {
            static const int speeds[8] = {0, 63, 95, 127, 159, 191, 223, 255};
            int speed = -1;
            if (level >= 1 && level <= 7) {
                speed = speeds[level];
                // The ramp is kept at speed - 63 because the repeat thread sends ramp + 63. Level
                // 3 gives speed 127 and ramp 64, and the thread arrives at 127 again.
                Ramp() = BYTE(speed - 63);
            } else if (level > 7) {
                speed = 95;
                Ramp() = BYTE(speed - 63);
            } else if (repeat) {
                if (Ramp() < 192) {
                    Ramp() += 32;
                    speed = Ramp() + 63;
                } else {
                    speed = 255;
                }
            }
            // Still -1 for a new move at level 0, in which case the template's speed stays in the
            // first frame.
            if (speed >= 0)
                b[3] = b[4] = BYTE(speed);
        }
        if (index >= 11 && index <= 24 && !stop) {
            b[6] = SumOf(b, 0, 5);
            return SendThenRepeat();
        }
        return Outcome::Go;
    case 64: // DAHUA
        if ((move || IsLens(index)) && !stop)
            return SendThenRepeat();
        return Outcome::Go;
    case 66: // VCL_SPEED_DOME: only a new level-0 move keeps the template's speed
        if (index >= 11 && index <= 24 && !stop && (level != 0 || repeat))
            return Outcome::Refuse;
        return Outcome::Go;
    case 67: // ST_2C160: moves are 5-byte frames, checksum over bytes 0..3 in byte 4
        if (move) {
            f.len = 5;
            checksumTo = 3;
            checksumPos = 4;
        }
        return Outcome::Go;
    case 72: // VIDO_B01: level-0 ramps of +16 up to 64
        if (move && !stop && level == 0 && repeat) {
            // Tests the sum with the template's byte. With a template speed of 32, the repeats
            // send 48, then 64, and stay there because 32 + 32 is no longer below 64.
            const int at = IsTilt(index) ? 6 : 5;
            if (b[at] + Ramp() < 64)
                Ramp() += 16;
            b[at] = BYTE(std::min(b[at] + Ramp(), 64));
        }
        return Outcome::Go;
    case 73: // LG_MULTIX
        if (move && !stop && level == 0 && repeat) {
            const int at = IsTilt(index) ? 6 : 5;
            // Four repeats add 16, 32, 48 and 64 to the template's speed; after that it is 127.
            if (Ramp() < 63) {
                Ramp() += 16;
                b[at] = BYTE(b[at] + Ramp());
            } else {
                b[at] = 127;
            }
        }
        // Sums the frame after the speed change. The stop step changes bytes 3 and 4 later and
        // therefore has to sum again.
        b[7] = SumOf(b, 0, 6);
        return Outcome::Go;
    case 74:
        // Makes the first four bytes add up to 0 modulo 256.
        b[3] = BYTE(0u - (b[0] + b[1] + b[2]));
        return Outcome::Go; // ENKEL
    case 75:                // YT_PELCOD
        // Presets are limited to 1..148 in the frame. The sum below starts at byte 1 and leaves
        // byte 0 out.
        if (index == 8 || index == 9 || index == 39)
            b[5] = BYTE(std::min(unsigned(param1), 147u) + 1);
        b[6] = SumOf(b, 1, 5);
        return Outcome::Go;
    case 76: { // VYKMARINE
        if ((move || IsDiagonal(index)) && !stop) {
            // Returns the speed for one axis and may advance the ramp as it does so. For a pan or
            // a tilt at level 0, the first repeat adds 16 to the template's speed and the second
            // already sends 63.
            auto speed = [&](BYTE current) -> BYTE {
                if (level >= 1 && level <= 7)
                    return BYTE(level * 9);
                if (level > 7) {
                    Ramp() = 15;
                    return 0;
                }
                if (!repeat)
                    return current;
                if (Ramp() <= 31)
                    Ramp() += 16;
                return Ramp() > 31 ? 63 : BYTE(current + Ramp());
            };
            if (!IsPan(index))
                b[3] = speed(b[3]);
            if (!IsTilt(index))
                b[4] = speed(b[4]);
        }
        b[7] = SumOf(b, 0, 6);
        return Outcome::Go;
    }
    case 77: // PE60: the repeat thread sends moves and lens commands
        if ((move || IsDiagonal(index) || IsLens(index)) && !stop) {
            // The ramp is raised before the thread starts because the thread gets a copy of it. At
            // levels other than 0 the thread keeps the template's speed bytes.
            if (level == 0 && repeat && Ramp() < 64)
                Ramp() += 16;
            return RepeatOnly();
        }
        return Outcome::Go;
    case 79:
        b[10] = SumOf(b, 1, 8);
        return Outcome::Go; // NK16
    case 80:                // DaLi
        if (move || (index >= 11 && index <= 14)) {
            f.len = 6;
            b[5] = XorOf(b, 0, 4);
        }
        return Outcome::Go;
    case 82: // VIDEOTEC: speed 3, +1 per level-0 repeat up to 7
        if ((move || IsDiagonal(index)) && !stop) {
            if (level == 0 && repeat && Ramp() < 4)
                Ramp() += 1;
            const BYTE s = BYTE(3 + Ramp());
            // One byte holds both speeds, pan in the high four bits and tilt in the low four.
            // Speed 5 gives 0x05 for tilt, 0x50 for pan and 0x55 for a diagonal, since 5 * 17 =
            // 85.
            b[2] = IsTilt(index) ? s : IsPan(index) ? BYTE(s * 16) : BYTE(s * 17);
        }
        return Outcome::Go;
    case 84: // Lion_2007
        if (move && !stop && level == 0 && repeat) {
            // Repeats add 32, 64, 96 and 128 to the template's byte, then send 255.
            if (Ramp() < 128) {
                Ramp() += 32;
                b[4] = BYTE(b[4] + Ramp());
            } else {
                b[4] = 255;
            }
        }
        return Outcome::Go;
    case 85:
        b[5] = SumOf(b, 0, 4);
        return Outcome::Go; // LG_LVC_C372
    case 87:                // NVD1600PS
        if (move && !stop && level == 0 && repeat) {
            if (Ramp() < 3)
                Ramp() += 1;
            b[IsTilt(index) ? 4 : 3] = BYTE(b[IsTilt(index) ? 4 : 3] + Ramp());
        }
        b[5] = SumOf(b, 0, 4);
        return Outcome::Go;
    default:
        return Outcome::Go;
    }
}

// Clears the bytes between the address and the checksum and keeps both ends: with the address at 1
// and the checksum at 6, bytes 2 to 5 become 0. It uses the record's checksum position, not the
// copy a rule may have moved.
void Build::ZeroFill() {
    for (int i = (rec.addressPos & 0x0F) + 1; i < rec.checksumPos; ++i)
        f.b[i] = 0;
}

Outcome Build::DefaultStop() {
    BYTE* b = f.b;
    // The method is held in bits 1 to 3, so a stopMethod of 5 means method 2. A stopMethod of 0
    // does not get here, since BuildCommand returns before building.
    switch (rec.stopMethod >> 1 & 7) {
    case 0:
    case 1:
        // Unknown positions are tested first because they would otherwise be used as array
        // indexes.
        if (rec.stopValue == kUnknown || rec.stopPos1 == kUnknown || rec.stopPos2 == kUnknown)
            return Outcome::Refuse;
        // Method 0 sets bits on top of what the template has in the two bytes; method 1 replaces
        // the bytes.
        if ((rec.stopMethod >> 1 & 7) == 0) {
            b[rec.stopPos1] |= BYTE(rec.stopValue);
            b[rec.stopPos2] |= BYTE(rec.stopValue);
        } else {
            b[rec.stopPos1] = BYTE(rec.stopValue);
            b[rec.stopPos2] = BYTE(rec.stopValue);
        }
        return Outcome::Go;
    case 2:
        if (rec.speedPos == kUnknown)
            return Outcome::Refuse;
        b[rec.speedPos] = 0;
        return Outcome::Go;
    case 4:
        ZeroFill();
        return Outcome::Go;
    default:
        return Outcome::Refuse; // methods 3, 5, 6 need template bytes that are not given
    }
}

Outcome Build::StopTreatment() {
    // f holds the start command's frame at this point, and each case changes just the bytes that
    // make it a stop. Run adds the checksum afterwards, while sums that ProtocolRule wrote itself
    // must be renewed here or in MoveStop.
    BYTE* b = f.b;
    const int L = f.len;
    const bool motion = IsLens(index) || IsMove(index) || IsDiagonal(index) || index == 29;
    switch (protocol) {
    case 8:
    case 70: // Pelco-D: Set auxiliary becomes Clear; motions stop with a zero fill
        if (index >= 2 && index <= 7)
            b[L - 4] += 2;
        else if (motion)
            ZeroFill();
        return Outcome::Go;
    case 25:
        // Differs from Pelco-D above: auto pan is cleared by adding 2 to the command byte, and
        // commands 4 and 5 stop with the zero fill.
        if (index == 29 || index == 2 || index == 3 || index == 6 || index == 7)
            b[L - 4] += 2;
        else if (IsLens(index) || IsMove(index) || IsDiagonal(index) || index == 4 || index == 5)
            ZeroFill();
        return Outcome::Go;
    case 3:
        if (index == 29) {
            b[L - 3] -= 3; // go to preset 99 becomes 96
            return Outcome::Go;
        }
        if (index == 2 || index == 3 || index == 6 || index == 7) {
            b[L - 5] += 2;
            return Outcome::Go;
        }
        return DefaultStop();
    case 15:
    case 24:
        if (index == 29 || index == 2 || index == 3 || index == 6 || index == 7) {
            b[L - 5] += 2;
            return Outcome::Go;
        }
        return DefaultStop();
    case 13:
        b[L - 5] += 32;
        return Outcome::Go; // the command character in lower case
    case 33: {
        // EVI: a lens stop has speed 0; a move stop has both directions "stop" (3) and speeds 0.
        const int full = rec.frameLength;
        // Offsets count from the record's length, because ProtocolRule has already cut f.len by 3
        // for these commands.
        if (index >= 11 && index <= 19) {
            b[full - 5] = 0;
        } else if (IsMove(index)) {
            b[full - 2] = b[full - 3] = 3;
            b[full - 4] = b[full - 5] = 0;
        }
        return Outcome::Go;
    }
    case 75: // YT_PELCOD: focus near and iris stop in byte 2, focus far, zoom and moves in byte 3
        // ProtocolRule summed the frame with byte 2 still set, so the sum is made again after
        // clearing it.
        if (index == 13 || index == 15 || index == 16) {
            b[2] = 0;
            b[6] = SumOf(b, 1, 5);
            return Outcome::Go;
        }
        return IsLens(index) || IsMove(index) ? MoveStop() : Outcome::Refuse;
    case 17: // BBV: the Pelco-P stop, zero command bytes
        return DefaultStop();
    case 35:
    case 36:
        return IsLens(index) || IsMove(index) || IsDiagonal(index) ? MoveStop() : Outcome::Refuse;
    default:
        // Only move templates are known outside the families above.
        return IsMove(index) ? MoveStop() : Outcome::Refuse;
    }
}

// The stop of a move (21..24) on the protocols whose stop rows fix its bytes; on 35 and 36 also of
// a lens command or a diagonal, on 75 of zoom and focus far, which their rows stop the same way.
Outcome Build::MoveStop() {
    BYTE* b = f.b;
    // The full length from the table, not f.len: protocol 32, for example, has already been
    // shortened by one byte, and its offset below is meant for the full template.
    const int L = rec.frameLength;
    const int address = rec.addressPos & 0x0F;
    switch (protocol) {
    case 6:
    case 31:
    case 36:
    case 46:
        ZeroFill();
        return Outcome::Go;
    case 35: // DM_PELCO_D: 8 after the address, zeros up to the checksum
        b[address + 1] = 8;
        for (int i = address + 2; i < rec.checksumPos; ++i)
            b[i] = 0;
        return Outcome::Go;
    case 43: // D_MAX: zeros up to 3 bytes before the checksum
        for (int i = address + 1; i <= rec.checksumPos - 3; ++i)
            b[i] = 0;
        return Outcome::Go;
    case 11: { // SAE: the speed frame, then the move with bytes 3 and 4 = 0
        // The speed frame goes out first, as it does for a start. The zeroed move frame is then
        // sent by Run.
        const Frame speed = SaeSpeedFrame(f, index);
        Send(speed.b, speed.len);
        b[3] = b[4] = 0;
        return Outcome::Go;
    }
    case 18:
        b[L - 6] = 72;
        b[L - 3] = 0;
        return Outcome::Go;
    case 20:
        b[L - 3] += 30;
        return Outcome::Go;
    case 21:
        b[L - 2] = 14;
        return Outcome::Go;
    case 22:
        b[L - 2] = b[L - 3] = 90;
        return Outcome::Go;
    case 23:
        b[L - 2] = 81;
        b[L - 1] = 241;
        return Outcome::Go;
    case 32:
        b[L - 3] = 112;
        return Outcome::Go;
    case 34:
        b[L - 7] = 0;
        return Outcome::Go;
    case 39:
        b[L - 1] = b[L - 2] = 0;
        b[L - 3] = 128;
        return Outcome::Go;
    case 49:
        b[rec.speedPos] = b[rec.speedPos + 1] = 0;
        return Outcome::Go;
    case 55:
        b[2] = b[3] = b[4] = b[5] = 128;
        return Outcome::Go;
    case 56:
        b[3] = 0;
        b[4] = 7;
        return Outcome::Go;
    case 58:
        b[3] = 3;
        b[4] = b[5] = 0;
        return Outcome::Go;
    case 59:
    case 60:
        b[2] = 128;
        return Outcome::Go;
    case 61:
        b[2] = b[3] = b[4] = 0;
        return Outcome::Go;
    case 64:
        b[0] = b[1] = b[2] = b[3] = 0;
        return Outcome::Go;
    case 72:
        b[4] = 0;
        return Outcome::Go;
    case 73:
        b[3] = b[4] = 0;
        b[7] = SumOf(b, 0, 6);
        return Outcome::Go;
    case 74:
        b[2] = 0;
        b[3] = BYTE(0u - (b[0] + b[1] + b[2]));
        return Outcome::Go;
    case 75:
        b[3] = 0;
        b[6] = SumOf(b, 1, 5);
        return Outcome::Go;
    case 76:
        b[2] = 20;
        b[3] = b[4] = b[5] = b[6] = 0;
        b[7] = SumOf(b, 0, 6);
        return Outcome::Go;
    case 77:
        b[7] = 0;
        return Outcome::Go;
    case 78:
        b[2] = 33;
        return Outcome::Go;
    case 79:
        b[4] = 14;
        b[10] = SumOf(b, 1, 8);
        return Outcome::Go;
    case 80:
        b[3] = 13;
        f.len = 6;
        b[5] = XorOf(b, 0, 4);
        return Outcome::Go;
    case 81:
        b[0] = IsTilt(index) ? 21 : 22;
        b[1] = 0x80;
        return Outcome::Go;
    case 82:
        b[1] = 25;
        b[2] = 0;
        return Outcome::Go;
    case 83: {
        static const BYTE codes[4] = {41, 38, 40, 39}; // tilt up, tilt down, pan left, pan right
        // StopTreatment lets only moves through for this protocol, so index - 21 stays within
        // 0..3.
        b[2] = codes[index - 21];
        return Outcome::Go;
    }
    case 84:
        b[2] = 2;
        b[3] = 1;
        b[4] = 1;
        b[5] = 0;
        return Outcome::Go;
    case 85:
        b[2] = 12;
        b[5] = SumOf(b, 0, 4);
        return Outcome::Go;
    case 86:
        b[2] = 0x41;
        return Outcome::Go;
    case 87:
        b[2] = 255;
        b[3] = b[4] = 0;
        b[5] = SumOf(b, 0, 4);
        return Outcome::Go;
    default:
        return Outcome::Refuse; // the row needs stop positions or values that are not given
    }
}

// DENNARD_DOME: end mark after the checksum, then 2, 3 and 27 inside the frame are escaped.
void Build::Finish() {
    if (protocol != 49)
        return;
    // checksumPos is the copy ProtocolRule may have moved. The end mark goes right behind it and
    // the length is set to include it.
    f.b[checksumPos + 1] = 3;
    f.len = checksumPos + 2;
    Frame out;
    out.b[out.len++] = f.b[0];
    // The first and last bytes are copied as they are because they mark the frame; everything
    // between, checksum included, is escaped. 2 becomes 27 130, 3 becomes 27 131 and 27 becomes 27
    // 27. The frame can almost double, which the capacity of Frame allows for.
    for (int i = 1; i < f.len - 1; ++i) {
        const BYTE v = f.b[i];
        if (v == 2 || v == 3 || v == 27) {
            out.b[out.len++] = 27;
            out.b[out.len++] = v == 27 ? 27 : BYTE(128 + v);
        } else {
            out.b[out.len++] = v;
        }
    }
    out.b[out.len++] = f.b[f.len - 1];
    f = out;
}

// KALATEL_KTD_312: 7-character frames "nnC" + address digits + "~".
void KalatelFrame(BYTE* out, const char* head, DWORD address) {
    // Writes exactly 7 bytes without a terminating zero, and reads three characters from head.
    // Head "47)" with address 7 gives "47)007~".
    out[0] = BYTE(head[0]);
    out[1] = BYTE(head[1]);
    out[2] = BYTE(head[2]);
    out[3] = BYTE('0' + address / 100 % 10);
    out[4] = BYTE('0' + address / 10 % 10);
    out[5] = BYTE('0' + address % 10);
    out[6] = '~';
}

Outcome Build::Kalatel() {
    // Sends one key as a frame of its own: the key number as two digits and ')'.
    auto key = [&](unsigned k) {
        const char head[3] = {char('0' + k / 10 % 10), char('0' + k % 10), ')'};
        BYTE frame[7];
        KalatelFrame(frame, head, address);
        Send(frame, 7);
    };
    auto entry = [&](unsigned n) {
        // Types a number as two digit keys, where key 16 + d stands for digit d. 7 is sent as keys
        // 16 and 23, and 42 as keys 20 and 18.
        if (n < 10) {
            key(16);
            key(16 + n);
        } else {
            key(16 + n / 10);
            key(16 + n % 10);
        }
    };
    // Joins the first frames of the list into one block and sends it in a single call. The block
    // has room for 6 * 7 = 42 bytes, so 6 is the limit; 5 leaves out the last frame.
    auto header = [&](int frames) {
        static const char* heads[6] = {"03#", "43)", "62)", "40)", "40)", "21)"};
        BYTE block[42];
        for (int i = 0; i < frames; ++i)
            KalatelFrame(block + 7 * i, heads[i], address);
        Send(block, 7 * frames);
    };
    // Only the stop of 36 is handled here, as two frames in one send. Other stops take the
    // template path, where StopTreatment puts the command letter in lower case.
    if (stop) {
        if (index != 36)
            return Outcome::Go;
        BYTE two[14];
        KalatelFrame(two, "01L", address);
        KalatelFrame(two + 7, "01l", address);
        Send(two, 14);
        return Outcome::Done;
    }
    switch (index) {
    case 8:
        if (unsigned(param1) > 63)
            return Outcome::Nothing;
        return Outcome::Go; // digits added below in the template path
    // Out of range counts as nothing to send and returns 0, while a number in range is refused
    // with -1. The same holds for the route of command 37.
    case 39:
        return unsigned(param1) > 63 ? Outcome::Nothing : Outcome::Refuse;
    case 37:
        return unsigned(route) > 1 ? Outcome::Nothing : Outcome::Refuse;
    case 31:
        return Outcome::Nothing;
    case 32:
        // The ranges are checked before the first key, so a bad value does not leave a sequence
        // half entered. Negative values fail as well, being large once unsigned.
        if (unsigned(route) > 1 || unsigned(param1) > 63)
            return Outcome::Nothing;
        key(47);
        header(6);
        key(route == 0 ? 19 : 20);
        // Presses key 34 once per point, with a pause before each; 0 or less presses none. The
        // pauses run inside the scope of the channel lock, so a high point number keeps the caller
        // here for a long time.
        for (LONG i = 0; i < point; ++i) {
            Pause(500);
            key(34);
        }
        entry(unsigned(param1));
        key(35);
        // 0 to 2 select keys 16 to 18, and any other value, negative ones included, selects key
        // 19.
        key(param2 >= 0 && param2 <= 2 ? 16 + unsigned(param2) : 19);
        key(35);
        entry(std::min(unsigned(value), 31u));
        key(47);
        return Outcome::Done;
    case 33:
        key(47);
        header(5);
        key(17);
        key(17);
        key(21);
        key(47);
        return Outcome::Done;
    case 34:
        key(47);
        header(6);
        key(17);
        key(16);
        key(38);
        return Outcome::Done;
    case 35:
        key(38);
        key(47);
        return Outcome::Done;
    default:
        return Outcome::Go;
    }
}

DWORD WINAPI RepeatThread(LPVOID parameter) {
    // Copies the block and frees it at once, so no later exit from the loop has to do so.
    RepeatStart s = *static_cast<RepeatStart*>(parameter);
    delete static_cast<RepeatStart*>(parameter);
    const ProtocolRecord& rec = Record(s.protocol);
    const int index = s.command & 0x80 ? BYTE(~s.command) : s.command;
    const bool move = IsMove(index);
    const DWORD pause = (s.protocol == 11 || s.protocol == 61 || s.protocol == 62) ? 100 : 50;
    // A timeout means the event is not set and the movement is still held; any other result ends
    // the thread. The wait comes before the first send, so a quick stop can end the thread before
    // it has sent anything.
    while (WaitEvent(s.event, 10) == WAIT_TIMEOUT) {
        Pause(pause);
        Frame f;
        f.len = rec.frameLength;
        // Each pass starts from the template again, because the frame made by Build is not handed
        // over. Address, speed and check bytes have to be worked out here in step with
        // WriteAddress and the rules.
        std::memcpy(f.b, rec.commands[index], kTemplateBytes);
        BYTE* b = f.b;
        if (s.protocol == 57) {
            b[1] = BYTE(s.address + 0x80);
        } else if (s.protocol == 77) {
            b[3] = 0;
            b[4] = BYTE(s.address);
        } else {
            b[rec.addressPos & 0x0F] = BYTE(s.address);
        }
        const unsigned level = unsigned(s.param2);
        switch (s.protocol) {
        case 11:
            if (move) {
                const Frame speed = SaeSpeedFrame(f, index);
                SendFrame(s.protocol, speed.b, speed.len);
                b[5] = SumOf(b, 0, 4);
            }
            break;
        case 15:
            b[7] = XorOf(b, 0, 6);
            break;
        case 50:
            // The general address line above does not split addresses over 128, so the bytes are
            // set again before the sum is made.
            PhilipsAddress(b, s.address);
            b[6] = BYTE(SumOf(b, 0, 5) & 0x7F);
            break;
        case 61:
            if (move)
                b[3] = b[4] = BYTE(s.ramp + 63);
            b[6] = SumOf(b, 0, 5);
            break;
        case 68: {
            // Mirrors PelcoRule: level * 9, the template plus the ramp up to 63 at level 0, and 15
            // above level 7. The speed is worked out for both axes and then cleared for the one
            // that does not move.
            if (move || IsDiagonal(index)) {
                const int sp = rec.speedPos;
                auto speed = [&](BYTE current) -> BYTE {
                    if (level >= 1 && level <= 7)
                        return BYTE(level * 9);
                    if (level == 0)
                        return BYTE(std::min(current + s.ramp, 63));
                    return 15;
                };
                const BYTE pan = speed(b[sp]), tilt = speed(b[sp + 1]);
                b[sp] = IsTilt(index) ? 0 : pan;
                b[sp + 1] = IsPan(index) ? 0 : tilt;
            }
            b[8] = BYTE(SumOf(b, 1, 7) & 0x7F);
            break;
        }
        case 77:
            if ((move || IsDiagonal(index)) && level == 0) {
                auto ramped = [&](BYTE current) {
                    // Matches the ramp of ProtocolRule, which rises by 16 and stops at 64: below
                    // 64 it is added to the template's byte, and at 64 the speed is 127.
                    return s.ramp >= 64 ? BYTE(127) : BYTE(std::min(current + s.ramp, 127));
                };
                if (!IsPan(index))
                    b[6] = ramped(b[6]);
                if (!IsTilt(index))
                    b[5] = ramped(b[5]);
            }
            break;
        default:
            break;
        }
        // The return value is not looked at, so a failed send does not end the loop; the next pass
        // tries again.
        SendFrame(s.protocol, b, f.len);
        Pause(33);
    }
    return 0;
}

} // namespace

// Entry point for one command. It checks the ranges, decides under the channel lock whether the
// call continues the last command, ends a running repeat thread and hands over to Build. The
// result is -1 for bad arguments, refused commands and failed sends, otherwise 0, also when there
// was nothing to send.
int BuildCommand(int channel, int protocol, DWORD address, BYTE command, LONG param1, LONG param2, LONG route,
                 LONG point, LONG value) {
    // The unsigned comparison also rejects negative numbers. These checks come before the lock
    // because ChannelAt needs a valid index.
    if (unsigned(channel) >= unsigned(kChannels) || unsigned(protocol) >= unsigned(kTableSlots) ||
        address > 256)
        return -1;
    Channel& c = ChannelAt(channel);
    ChannelLock lock(c);
    const DWORD now = Tick();
    // A command repeats the last one if protocol and address match and it is the same command or
    // its counterpart: 21 and its stop 234 add up to 255. The parameters are not compared, so the
    // speed level may change within a repeat.
    const bool repeat = c.hasLast && c.lastProtocol == protocol && c.lastAddress == address &&
                        (c.lastCommand == command || c.lastCommand + command == 255) &&
                        now - c.lastTime < kRepeatWindowMs;
    if (repeat) {
        // Renewing the time lets the window move along with a held command. lastCommand stays the
        // first one, so a start soon after its own stop still counts as a repeat and keeps the
        // ramp.
        c.lastTime = now;
    } else {
        c.hasLast = true;
        c.lastProtocol = protocol;
        c.lastAddress = address;
        c.lastCommand = command;
        c.lastTime = now;
        c.ramp = 0;
    }
    // Comes before the tests that may return early, so a stop that sends no frame still ends the
    // held movement's thread.
    StopRepeat(c);

    const ProtocolRecord& rec = Record(protocol);
    if (rec.frameLength == 0)
        return 0;
    const int index = command & 0x80 ? BYTE(~command) : command;
    // Keeps the index inside the record's command table, which both Build::Run and RepeatThread
    // read with it.
    if (index >= kTemplates)
        return -1;
    // A stop that the protocol or the command does not provide for counts as done with nothing
    // sent.
    if ((command & 0x80) && (rec.stopMethod == 0 || !SendableStop(command)))
        return 0;
    Build build(channel, protocol, address, command, param1, param2, route, point, value, repeat);
    return build.Run();
}

} // namespace panturo
