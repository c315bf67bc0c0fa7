// The mixer calls over the installed mixer model; without one there is no mixer.
#include "platform/mm/mixer.h"

#include "platform/gui/user.h"

#include <algorithm>
#include <cstring>

namespace {

// Answers the mixer calls from a model that other code installs and changes. Each call takes one
// lock, turns the given object into the model through Resolve, and then searches its lines and
// controls. Reading and writing values both go through Details. A change from either side, by a
// set call or by the model's Change, is stored first and then posted to the windows of the open
// mixers. The helpers expect the lock to be held already and must not take it again.
constexpr DWORD kMark = 0x4D495845;

std::mutex g_lock; // guards g_mixer and g_open
// Not owned: whoever installs a model must keep it alive until another or null is installed.
mm::MixerModel* g_mixer = nullptr;

// One open handle; the HMIXER given to the caller is the address of this object.
struct OpenMixer {
    DWORD mark = kMark;
    HWND window = nullptr;
};
std::vector<OpenMixer*> g_open;

// Looks the address up in the list without reading through it, so a closed or made-up handle gives
// null. Needs the lock.
OpenMixer* Valid(HMIXER h) {
    auto* m = reinterpret_cast<OpenMixer*>(h);
    return std::find(g_open.begin(), g_open.end(), m) != g_open.end() ? m : nullptr;
}

// The mixer an object names: a mixer id (0), a mixer handle or a wave-output handle.
mm::MixerModel* Resolve(HMIXEROBJ object, DWORD flags) {
    if (g_mixer == nullptr)
        return nullptr;
    // Tested before the mixer handle, because with the Windows flag values a wave-output object
    // also has the bits of the mixer-handle flag set.
    if ((flags & MIXER_OBJECTF_HWAVEOUT) == MIXER_OBJECTF_HWAVEOUT)
        return object != nullptr ? g_mixer : nullptr;
    if ((flags & MIXER_OBJECTF_HMIXER) == MIXER_OBJECTF_HMIXER)
        return Valid(reinterpret_cast<HMIXER>(object)) != nullptr ? g_mixer : nullptr;
    return reinterpret_cast<uintptr_t>(object) == 0 ? g_mixer : nullptr;
}

// The output is also the caller's query, so its size field is saved over the clearing. Fields not
// set here read as zero.
void FillLine(const mm::MixerLineModel& l, MIXERLINE* out) {
    const DWORD size = out->cbStruct;
    std::memset(out, 0, sizeof *out);
    out->cbStruct = size;
    out->dwLineID = l.id;
    out->dwComponentType = l.componentType;
    out->cChannels = l.channels;
    out->cControls = DWORD(l.controls.size());
    std::strcpy(out->szShortName, "Master");
    std::strcpy(out->szName, "Master Volume");
}

void FillControl(const mm::MixerControlModel& c, MIXERCONTROL* out) {
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    out->fdwControl = c.flags;
    out->cMultipleItems = c.items;
    out->Bounds.dwMinimum = c.minimum;
    out->Bounds.dwMaximum = c.maximum;
    out->Metrics.cSteps = c.steps;
}

// Searches the controls of every line and returns the first with the id, so ids have to be unique
// across the whole model. The line is set only on success, and both pointers lead into the model's
// own vectors, so they are to be used under the lock.
mm::MixerControlModel* FindControl(mm::MixerModel* m, DWORD id, mm::MixerLineModel** line) {
    for (auto& l : m->lines)
        for (auto& c : l.controls)
            if (c.id == id) {
                *line = &l;
                return &c;
            }
    return nullptr;
}

// PostMessage queues the message and returns, so a window can call the mixer from its handler.
// Sending it instead would run the handler while the lock is held and block on it.
void NotifyLocked(DWORD controlId) {
    for (OpenMixer* o : g_open)
        if (o->window != nullptr)
            PostMessage(o->window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(o), LPARAM(controlId));
}

} // namespace

namespace mm {

void SetMixer(MixerModel* mixer) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Handles opened earlier stay in the list and refer to the new model from here on; with null,
    // calls that need a model report no driver.
    g_mixer = mixer;
}

// Lets the model's side set a control and tell the open windows. The values replace the old ones
// whatever their number, as Details fits the vector to the control before using it. An unknown id
// changes nothing and posts nothing.
void MixerModel::Change(DWORD controlId, const std::vector<DWORD>& values) {
    std::lock_guard<std::mutex> guard(g_lock);
    MixerLineModel* line = nullptr;
    if (MixerControlModel* c = FindControl(this, controlId, &line)) {
        c->values = values;
        NotifyLocked(controlId);
    }
}

} // namespace mm

UINT mixerGetNumDevs() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mixer != nullptr ? 1 : 0;
}

MMRESULT mixerOpen(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_mixer == nullptr)
        return MMSYSERR_NODRIVER;
    if (id != 0)
        return MMSYSERR_BADDEVICEID;
    if (mixer == nullptr)
        return MMSYSERR_INVALPARAM;
    auto* o = new OpenMixer;
    // Only a window callback is recorded; with other kinds the mixer opens but gets no change
    // messages.
    if ((flags & CALLBACK_TYPEMASK) == CALLBACK_WINDOW)
        o->window = reinterpret_cast<HWND>(callback);
    g_open.push_back(o);
    *mixer = reinterpret_cast<HMIXER>(o);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    std::lock_guard<std::mutex> guard(g_lock);
    OpenMixer* o = Valid(mixer);
    if (o == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Taken off the list before it is freed, so that later calls with this handle fail the lookup
    // and no message is posted for it.
    g_open.erase(std::find(g_open.begin(), g_open.end(), o));
    delete o;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (id == nullptr)
        return MMSYSERR_INVALPARAM;
    // Null has two causes here: no model is installed, or the object does not name one.
    if (Resolve(object, flags) == nullptr)
        return g_mixer == nullptr ? MMSYSERR_NODRIVER : MMSYSERR_INVALHANDLE;
    *id = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ object, LPMIXERLINE line, DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    mm::MixerModel* m = Resolve(object, flags);
    if (m == nullptr)
        return MMSYSERR_NODRIVER;
    if (line == nullptr || line->cbStruct < sizeof(MIXERLINE))
        return MMSYSERR_INVALPARAM;
    for (const auto& l : m->lines) {
        // Lines are found by component type or by id; any other query matches nothing and ends as
        // an invalid line.
        const DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
        if ((query == MIXER_GETLINEINFOF_COMPONENTTYPE && l.componentType == line->dwComponentType) ||
            (query == MIXER_GETLINEINFOF_LINEID && l.id == line->dwLineID)) {
            // Overwrites the fields the loop compares with, so the search has to end here.
            FillLine(l, line);
            return MMSYSERR_NOERROR;
        }
    }
    return MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControls(HMIXEROBJ object, LPMIXERLINECONTROLS controls, DWORD flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    mm::MixerModel* m = Resolve(object, flags);
    if (m == nullptr)
        return MMSYSERR_NODRIVER;
    if (controls == nullptr || controls->pamxctrl == nullptr || controls->cbmxctrl < sizeof(MIXERCONTROL))
        return MMSYSERR_INVALPARAM;
    const DWORD query = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    for (const auto& l : m->lines) {
        // A search by id looks through all lines, while the other queries look only at the line
        // the caller names.
        if (query != MIXER_GETLINECONTROLSF_ONEBYID && l.id != controls->dwLineID)
            continue;
        if (query == MIXER_GETLINECONTROLSF_ALL) {
            // The caller states the room in its array: a line with 2 controls and room for 1 fails
            // before anything is written.
            if (controls->cControls < l.controls.size())
                return MMSYSERR_INVALPARAM;
            for (size_t i = 0; i < l.controls.size(); ++i)
                FillControl(l.controls[i], &controls->pamxctrl[i]);
            controls->cControls = DWORD(l.controls.size());
            return MMSYSERR_NOERROR;
        }
        for (const auto& c : l.controls) {
            if ((query == MIXER_GETLINECONTROLSF_ONEBYTYPE && c.type == controls->dwControlType) ||
                (query == MIXER_GETLINECONTROLSF_ONEBYID && c.id == controls->dwControlID)) {
                FillControl(c, controls->pamxctrl);
                // Tells a caller that searched by id which line the control belongs to.
                controls->dwLineID = l.id;
                return MMSYSERR_NOERROR;
            }
        }
        // The named line was found but has no control of this type, so the result speaks of the
        // control and not of the line.
        if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE)
            return MIXERR_INVALCONTROL;
    }
    return query == MIXER_GETLINECONTROLSF_ONEBYID ? MIXERR_INVALCONTROL : MIXERR_INVALLINE;
}

namespace {

// Reads or writes the values of one control. They lie channel by channel, with all items of a
// channel together.
MMRESULT Details(HMIXEROBJ object, LPMIXERCONTROLDETAILS d, DWORD flags, bool write) {
    std::lock_guard<std::mutex> guard(g_lock);
    mm::MixerModel* m = Resolve(object, flags);
    if (m == nullptr)
        return MMSYSERR_NODRIVER;
    // Each value is one DWORD, hence the 4 bytes.
    if (d == nullptr || d->paDetails == nullptr || d->cbDetails != 4)
        return MMSYSERR_INVALPARAM;
    mm::MixerLineModel* line = nullptr;
    mm::MixerControlModel* c = FindControl(m, d->dwControlID, &line);
    if (c == nullptr)
        return MIXERR_INVALCONTROL;
    // A uniform control has one set of values for all channels, whatever the line has.
    const DWORD channels = (c->flags & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line->channels;
    const DWORD items = c->items > 0 ? c->items : 1;
    // The caller may give one channel or all of them, nothing between.
    if (d->cChannels != 1 && d->cChannels != channels)
        return MMSYSERR_INVALPARAM;
    if (c->items > 0 && d->cMultipleItems != c->items)
        return MMSYSERR_INVALPARAM;
    // Values in the caller's array: 2 channels with 3 items make 6, and a plain stereo volume with
    // no items makes 2.
    const size_t count = size_t(d->cChannels) * items;
    // Fits the vector to the control, adding zeros, so a control whose values were never set reads
    // as 0 and the indexing below stays in range.
    c->values.resize(size_t(channels) * items);
    auto* values = static_cast<DWORD*>(d->paDetails);
    if (write) {
        // Volumes are all checked before the first is stored, so a refused call leaves the control
        // as it was.
        for (size_t i = 0; i < count; ++i)
            if (c->type == MIXERCONTROL_CONTROLTYPE_VOLUME &&
                (values[i] < c->minimum || values[i] > c->maximum))
                return MIXERR_INVALVALUE;
        // One channel given for a control of several sets them all.
        for (size_t ch = 0; ch < channels; ++ch)
            for (size_t it = 0; it < items; ++it)
                c->values[ch * items + it] = values[(d->cChannels == 1 ? 0 : ch) * items + it];
        // Posted to the window of the mixer that made the change as well, and also when the values
        // are the same as before.
        NotifyLocked(c->id);
    } else {
        // A caller asking for one channel of several gets the values of the first.
        for (size_t i = 0; i < count; ++i)
            values[i] = c->values[i];
    }
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT mixerGetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
    return Details(object, details, flags, false);
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
    return Details(object, details, flags, true);
}
