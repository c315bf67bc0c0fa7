/*
 * Reads and sets the volume and mute state of the speaker line belonging to the default wave
 * output, through the Windows mixer API. Construction opens the mixer with a hidden window, then
 * reads the line's volume range and its mute control. When a control changes, the mixer posts a
 * message to that window, and WindowProc passes it through g_instance to OnControlChange, which
 * rereads both values and calls the registered callback. Those messages arrive only while the
 * thread that constructed the object pumps messages.
 */
#include "audio/MasterVolume.h"

#include <atomic>
#include <vector>

namespace {

const char kClassName[] = "Master Output Volume Msg Wnd Class";
// WindowProc is static and has no object of its own, so it finds one here. A later successful
// construction replaces the pointer, and change messages then go to the newest object.
std::atomic<CMasterOutputMixer*> g_instance{nullptr};

// The speakers' destination line of a mixer.
MMRESULT SpeakerLine(HMIXEROBJ object, DWORD objectFlag, MIXERLINE* line) {
    *line = MIXERLINE{};
    line->cbStruct = sizeof *line;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    return mixerGetLineInfo(object, line, objectFlag | MIXER_GETLINEINFOF_COMPONENTTYPE);
}

// The line's control of one type.
MMRESULT LineControl(HMIXEROBJ object, DWORD objectFlag, DWORD lineId, DWORD type, MIXERCONTROL* control) {
    *control = MIXERCONTROL{};
    MIXERLINECONTROLS controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = lineId;
    controls.dwControlType = type;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof *control;
    controls.pamxctrl = control;
    return mixerGetLineControls(object, &controls, objectFlag | MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

} // namespace

CMasterOutputMixer::CMasterOutputMixer() {
    m_opened = Open();
    if (!m_opened)
        return;
    g_instance = this;
    // A speaker line without a mute control closes the whole object, whereas one without a usable
    // volume control stays open.
    if (!ReadMasterLine() || !FindMuteControl()) {
        Close();
        g_instance = nullptr;
    }
}

CMasterOutputMixer::~CMasterOutputMixer() {
    CMasterOutputMixer* self = this;
    // Clears the pointer only if it still names this object, so destroying an older one leaves a
    // newer one registered. The local copy is needed because a failed exchange overwrites its
    // first argument.
    g_instance.compare_exchange_strong(self, nullptr);
    if (m_opened)
        Close();
}

LRESULT CALLBACK CMasterOutputMixer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MIXM_CONTROL_CHANGE) {
        // For this message lParam carries the id of the changed control.
        if (CMasterOutputMixer* self = g_instance.load())
            self->OnControlChange(DWORD(lParam));
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Finds the mixer behind the default wave device, then opens it with a hidden window as the target
// of its change messages.
BOOL CMasterOutputMixer::Open() {
    if (mixerGetNumDevs() == 0)
        return FALSE;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    // 22050 samples of 2 bytes each give 44100 bytes per second; PCM requires these fields to
    // agree.
    f.nAvgBytesPerSec = 44100;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return FALSE;
    // The wave device is opened just for this lookup and closed straight after, before the result
    // is tested, so neither outcome leaks the handle.
    const MMRESULT r = mixerGetID(reinterpret_cast<HMIXEROBJ>(wave), &m_mixerId, MIXER_OBJECTF_HWAVEOUT);
    waveOutClose(wave);
    if (r != MMSYSERR_NOERROR)
        return FALSE;
    WNDCLASS wc{};
    wc.lpfnWndProc = &CMasterOutputMixer::WindowProc;
    wc.lpszClassName = kClassName;
    // The result is ignored because a second object finds the class already registered and can use
    // it. If no class exists, CreateWindowEx fails below.
    RegisterClass(&wc);
    m_window = CreateWindowEx(0, kClassName, "Master Output Volume Msg Wnd", WS_POPUP | WS_DISABLED, 0, 0, 0,
                              0, nullptr, nullptr, nullptr, nullptr);
    if (m_window == nullptr)
        return FALSE;
    ShowWindow(m_window, SW_HIDE);
    // The window must exist first, as its handle is the callback target. On failure it is
    // destroyed here, because m_opened stays false and the destructor would not call Close.
    if (mixerOpen(&m_mixer, m_mixerId, reinterpret_cast<DWORD_PTR>(m_window), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_mixer = nullptr;
        DestroyWindow(m_window);
        m_window = nullptr;
        return FALSE;
    }
    return TRUE;
}

// Closes the mixer before the window it notifies. The cleared flags keep the destructor from
// closing twice and make the volume getters return DWORD(-1).
void CMasterOutputMixer::Close() {
    if (m_mixer != nullptr)
        mixerClose(m_mixer);
    m_mixer = nullptr;
    if (m_window != nullptr)
        DestroyWindow(m_window);
    m_window = nullptr;
    m_opened = FALSE;
    m_lineRead = FALSE;
    m_volumeUsable = FALSE;
}

BOOL CMasterOutputMixer::ReadMasterLine() {
    if (!m_opened)
        return FALSE;
    // Holds a device id, not a handle; MIXER_OBJECTF_MIXER tells the API to read it that way.
    auto object = reinterpret_cast<HMIXEROBJ>(uintptr_t(m_mixerId));
    MIXERLINE line;
    if (SpeakerLine(object, MIXER_OBJECTF_MIXER, &line) != MMSYSERR_NOERROR)
        return FALSE;
    MIXERCONTROL control;
    // A missing or disabled volume control is not an error here: m_volumeUsable stays false and
    // the function still returns TRUE.
    if (LineControl(object, MIXER_OBJECTF_MIXER, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control) ==
            MMSYSERR_NOERROR &&
        !(control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED))
        m_volumeUsable = TRUE;
    m_channels = line.cChannels;
    m_lineId = line.dwLineID;
    m_volumeId = control.dwControlID;
    m_minimum = control.Bounds.dwMinimum;
    m_maximum = control.Bounds.dwMaximum;
    m_steps = control.Metrics.cSteps;
    m_lineRead = TRUE;
    return TRUE;
}

// GetMute and SetMute run this again on each call, so m_muteId is refreshed before use.
BOOL CMasterOutputMixer::FindMuteControl() {
    if (m_mixer == nullptr)
        return FALSE;
    auto object = reinterpret_cast<HMIXEROBJ>(m_mixer);
    MIXERLINE line;
    if (SpeakerLine(object, MIXER_OBJECTF_HMIXER, &line) != MMSYSERR_NOERROR)
        return FALSE;
    MIXERCONTROL control;
    if (LineControl(object, MIXER_OBJECTF_HMIXER, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control) !=
        MMSYSERR_NOERROR)
        return FALSE;
    m_muteId = control.dwControlID;
    return TRUE;
}

DWORD CMasterOutputMixer::GetVolume() {
    // DWORD(-1) means no volume is available. The channel test also protects values[0] below from
    // an empty vector.
    if (!m_volumeUsable || m_channels == 0)
        return DWORD(-1);
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_channels);
    MIXERCONTROLDETAILS d{sizeof d,     m_volumeId, m_channels, 0, sizeof(MIXERCONTROLDETAILS_UNSIGNED),
                          values.data()};
    if (mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &d, MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR)
        return DWORD(-1);
    return values[0].dwValue;
}

// Gives every channel the same value, which evens out any balance between them. Values outside the
// control's range are ignored, not clamped.
void CMasterOutputMixer::SetVolume(DWORD value) {
    if (!m_volumeUsable || value < m_minimum || value > m_maximum || m_channels == 0)
        return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_channels, MIXERCONTROLDETAILS_UNSIGNED{value});
    MIXERCONTROLDETAILS d{sizeof d,     m_volumeId, m_channels, 0, sizeof(MIXERCONTROLDETAILS_UNSIGNED),
                          values.data()};
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &d, MIXER_OBJECTF_HMIXER);
}

BOOL CMasterOutputMixer::GetMute(BOOL* mute) {
    if (m_mixer == nullptr || mute == nullptr || !FindMuteControl())
        return FALSE;
    MIXERCONTROLDETAILS_BOOLEAN value{};
    // A channel count of 1 addresses the control as a whole, so a single value is enough.
    MIXERCONTROLDETAILS d{sizeof d, m_muteId, 1, 0, sizeof value, &value};
    if (mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &d, MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR)
        return FALSE;
    *mute = value.fValue;
    return TRUE;
}

BOOL CMasterOutputMixer::SetMute(BOOL mute) {
    if (m_mixer == nullptr || !FindMuteControl())
        return FALSE;
    MIXERCONTROLDETAILS_BOOLEAN value{mute};
    MIXERCONTROLDETAILS d{sizeof d, m_muteId, 1, 0, sizeof value, &value};
    return mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m_mixer), &d, MIXER_OBJECTF_HMIXER) ==
           MMSYSERR_NOERROR;
}

DWORD CMasterOutputMixer::SetChangeCallback(MASTER_VOLUME_CALLBACK callback, DWORD word) {
    m_callback = callback;
    m_callbackWord = word;
    // Returns the word just passed in, not the previous one. A null callback turns notification
    // off.
    return word;
}

DWORD CMasterOutputMixer::GetVolumeSteps() {
    return m_volumeUsable ? m_steps : DWORD(-1);
}

DWORD CMasterOutputMixer::GetVolumeMin() {
    return m_volumeUsable ? m_minimum : DWORD(-1);
}

DWORD CMasterOutputMixer::GetVolumeMax() {
    return m_volumeUsable ? m_maximum : DWORD(-1);
}

// Switches the line on or off by setting all its mute and selector controls, and returns TRUE if
// at least one accepted the change.
BOOL CMasterOutputMixer::SwitchLine(bool on) {
    if (!m_lineRead)
        return FALSE;
    auto object = reinterpret_cast<HMIXEROBJ>(m_mixer);
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwLineID = m_lineId;
    if (mixerGetLineInfo(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) !=
            MMSYSERR_NOERROR ||
        line.cControls == 0)
        return FALSE;
    std::vector<MIXERCONTROL> all(line.cControls);
    MIXERLINECONTROLS controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = m_lineId;
    controls.cControls = line.cControls;
    controls.cbmxctrl = sizeof(MIXERCONTROL);
    controls.pamxctrl = all.data();
    if (mixerGetLineControls(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) !=
        MMSYSERR_NOERROR)
        return FALSE;
    BOOL any = FALSE;
    for (const MIXERCONTROL& c : all) {
        DWORD value;
        switch (c.dwControlType) {
        case MIXERCONTROL_CONTROLTYPE_MUTE:
            // Mute runs the opposite way to the selectors: switching on writes 0 here and 1 there.
            value = on ? 0 : 1;
            break;
        case MIXERCONTROL_CONTROLTYPE_SINGLESELECT:
        case MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT:
        case MIXERCONTROL_CONTROLTYPE_MUX:
        case MIXERCONTROL_CONTROLTYPE_MIXER:
            value = on ? 1 : 0;
            break;
        default:
            continue;
        }
        const DWORD channels = (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
        // Controls without multiple items report 0, yet still need one value per channel. Two
        // channels with 3 items take 6 values.
        const DWORD items = c.cMultipleItems > 1 ? c.cMultipleItems : 1;
        std::vector<DWORD> values(size_t(channels) * items, value);
        // The 4 is the size of one DWORD in values, matching the single 32-bit field of
        // MIXERCONTROLDETAILS_BOOLEAN.
        MIXERCONTROLDETAILS d{sizeof d, c.dwControlID, channels, c.cMultipleItems, 4, values.data()};
        if (mixerSetControlDetails(object, &d, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR)
            any = TRUE;
    }
    return any;
}

void CMasterOutputMixer::OnControlChange(DWORD controlId) {
    if (controlId != m_volumeId && controlId != m_muteId)
        return;
    const DWORD volume = GetVolume();
    BOOL mute = 1;
    // An unreadable mute state is reported as muted, while an unreadable volume suppresses the
    // callback altogether.
    if (!GetMute(&mute))
        mute = 1;
    if (volume != DWORD(-1) && m_callback != nullptr)
        m_callback(volume, mute);
}

DWORD CMasterVolume::GetInfo(DWORD* steps, DWORD* minimum, DWORD* maximum, DWORD* volume,
                             MASTER_VOLUME_CALLBACK callback) {
    *steps = GetVolumeSteps();
    *minimum = GetVolumeMin();
    *maximum = GetVolumeMax();
    *volume = GetVolume();
    // The word is 0, so GetInfo returns 0. All four output pointers must be valid, and they
    // receive DWORD(-1) when the volume is unusable.
    return SetChangeCallback(callback, 0);
}

int VolumeToSliderPosition(DWORD volume) {
    // Divides by 512, rounding down: 511 gives 0 and 65535 gives 127.
    return int(volume >> 9);
}

DWORD SliderPositionToVolume(int position) {
    // Position 128 would give 65536, one past the 16-bit maximum, so it is capped at 65535; 127
    // gives 65024.
    return position >= 128 ? 65535 : DWORD(position) * 512;
}
