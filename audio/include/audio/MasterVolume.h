// Volume and mute of the master output line (the speakers' destination line of the default wave
// output's mixer). Changes made elsewhere arrive through a hidden message window. Without a mixer
// every query gives -1 or FALSE and every setting has no effect.
#pragma once

#include "platform/gui/user.h"
#include "platform/mm/mixer.h"

typedef void (*MASTER_VOLUME_CALLBACK)(DWORD volume, BOOL mute);

class CMasterOutputMixer {
public:
    CMasterOutputMixer();
    virtual ~CMasterOutputMixer();
    CMasterOutputMixer(const CMasterOutputMixer&) = delete;
    CMasterOutputMixer& operator=(const CMasterOutputMixer&) = delete;

    virtual void SetVolume(DWORD value);
    virtual BOOL SetMute(BOOL mute);
    virtual DWORD SetChangeCallback(MASTER_VOLUME_CALLBACK callback, DWORD word);
    virtual BOOL GetMute(BOOL* mute);
    virtual DWORD GetVolumeSteps();
    virtual DWORD GetVolumeMin();
    virtual DWORD GetVolumeMax();
    virtual DWORD GetVolume();
    virtual BOOL IsVolumeAvailable() { return m_volumeUsable; }
    virtual BOOL SwitchLineOn() { return SwitchLine(true); }
    virtual BOOL SwitchLineOff() { return SwitchLine(false); }

    void OnControlChange(DWORD controlId);

private:
    BOOL Open();
    void Close();
    BOOL ReadMasterLine();
    BOOL FindMuteControl();
    BOOL SwitchLine(bool on);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    BOOL m_opened = FALSE;
    BOOL m_lineRead = FALSE;
    BOOL m_volumeUsable = FALSE;
    UINT m_mixerId = 0;
    HMIXER m_mixer = nullptr;
    DWORD m_lineId = 0;
    DWORD m_volumeId = 0;
    DWORD m_muteId = 0;
    DWORD m_channels = 0;
    HWND m_window = nullptr;
    DWORD m_minimum = DWORD(-1);
    DWORD m_maximum = DWORD(-1);
    DWORD m_steps = 0;
    MASTER_VOLUME_CALLBACK m_callback = nullptr;
    DWORD m_callbackWord = 0;
};

class CMasterVolume : public CMasterOutputMixer {
public:
    void SetVolume(DWORD value) override { CMasterOutputMixer::SetVolume(value); }
    BOOL SetMute(BOOL mute) override { return CMasterOutputMixer::SetMute(mute); }
    DWORD SetChangeCallback(MASTER_VOLUME_CALLBACK callback, DWORD word) override {
        return CMasterOutputMixer::SetChangeCallback(callback, word);
    }
    BOOL GetMute(BOOL* mute) override { return CMasterOutputMixer::GetMute(mute); }
    DWORD GetVolumeSteps() override { return CMasterOutputMixer::GetVolumeSteps(); }
    DWORD GetVolumeMin() override { return CMasterOutputMixer::GetVolumeMin(); }
    DWORD GetVolumeMax() override { return CMasterOutputMixer::GetVolumeMax(); }
    DWORD GetVolume() override { return CMasterOutputMixer::GetVolume(); }
    ~CMasterVolume() override = default;

    DWORD GetInfo(DWORD* steps, DWORD* minimum, DWORD* maximum, DWORD* volume,
                  MASTER_VOLUME_CALLBACK callback);
    void Uninit() {}
    BOOL MuteOn() { return SetMute(TRUE); }
    BOOL MuteOff() { return SetMute(FALSE); }
};

// The volume slider (0 to 128): the first position for a volume, and the volume for a position.
int VolumeToSliderPosition(DWORD volume);
DWORD SliderPositionToVolume(int position);
