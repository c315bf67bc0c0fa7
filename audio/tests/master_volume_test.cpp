// Master output volume: without a mixer, and on a mixer model with a speakers line.
#include "tests/support/pump.h"
#include "audio/MasterVolume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// CMasterVolume is driven once with no mixer and then against an in-memory one. Model builds a
// speakers line and installs itself as the global mixer for as long as it lives, so each test
// declares it before the volume object. Tests act through CMasterVolume and read the result back
// with Model::Values, or change the model directly and look for the callback in g_changes after a
// Pump. kNone is the answer expected from a getter that has no usable control.
constexpr DWORD kNone = DWORD(-1);

TEST(MasterVolume, WithoutMixerEveryCallAnswersMinusOneOrFalse) {
    mm::SetMixer(nullptr);
    CMasterVolume volume;
    // Zeros are valid readings, so finding kNone afterwards proves that GetInfo wrote all four.
    DWORD steps = 0, minimum = 0, maximum = 0, value = 0;
    EXPECT_EQ(volume.GetInfo(&steps, &minimum, &maximum, &value, nullptr), 0u);
    EXPECT_EQ(steps, kNone);
    EXPECT_EQ(minimum, kNone);
    EXPECT_EQ(maximum, kNone);
    EXPECT_EQ(value, kNone);
    volume.SetVolume(1000);
    EXPECT_EQ(volume.GetVolume(), kNone);
    BOOL mute = 5;
    EXPECT_FALSE(volume.GetMute(&mute));
    EXPECT_FALSE(volume.MuteOn());
    EXPECT_FALSE(volume.IsVolumeAvailable());
    EXPECT_FALSE(volume.SwitchLineOn());
    EXPECT_FALSE(volume.SwitchLineOff());
}

// The global mixer is given the address of the mixer member, so a Model must stay in place while a
// test runs, and its destructor takes that address away again. volumeFlags reaches the volume
// control alone, which lets a test disable it.
struct Model {
    mm::MixerModel mixer;
    explicit Model(DWORD volumeFlags = 0) {
        mm::MixerLineModel speakers;
        speakers.id = 0xFFFF0000;
        speakers.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        speakers.channels = 2;
        // Range 0 to 65535 in 192 steps, with one value for each of the two channels. The mute
        // control below is uniform and so has a single value.
        speakers.controls.push_back(
            {10, MIXERCONTROL_CONTROLTYPE_VOLUME, volumeFlags, 0, 0, 65535, 192, {30000, 30000}});
        speakers.controls.push_back(
            {11, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1, 0, {0}});
        // A multiple-item control holds one value per item: three items, three values.
        speakers.controls.push_back({12,
                                     MIXERCONTROL_CONTROLTYPE_MUX,
                                     MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE,
                                     3,
                                     0,
                                     1,
                                     0,
                                     {0, 0, 0}});
        speakers.controls.push_back({13, 0x50030004 /* bass */, 0, 0, 0, 65535, 0, {7, 7}});
        mixer.lines.push_back(speakers);
        // A second line of another component type, so the speakers line has to be picked out. It
        // goes in after the speakers, because Values reads lines[0].
        mm::MixerLineModel wave;
        wave.id = 2;
        wave.componentType = 8;
        mixer.lines.push_back(wave);
        mm::SetMixer(&mixer);
    }
    ~Model() { mm::SetMixer(nullptr); }
    // Returns a copy made under the mixer's lock. An unknown id gives an empty vector, which
    // matches none of the expected lists.
    std::vector<DWORD> Values(DWORD id) {
        std::lock_guard<std::mutex> g(mixer.lock);
        for (auto& c : mixer.lines[0].controls)
            if (c.id == id)
                return c.values;
        return {};
    }
};

using tavo::test::Pump;

// Global because the callback is a plain function with no user argument to carry a destination.
std::vector<std::pair<DWORD, BOOL>> g_changes;
void OnChange(DWORD volume, BOOL mute) {
    g_changes.emplace_back(volume, mute);
}

TEST(MasterVolume, ReadsAndSetsTheMasterLine) {
    Model model;
    CMasterVolume volume;
    // minimum starts at 1 because the expected answer is 0; a value left unwritten would show.
    DWORD steps = 0, minimum = 1, maximum = 0, value = 0;
    volume.GetInfo(&steps, &minimum, &maximum, &value, nullptr);
    EXPECT_EQ(steps, 192u);
    EXPECT_EQ(minimum, 0u);
    EXPECT_EQ(maximum, 65535u);
    EXPECT_EQ(value, 30000u);
    volume.SetVolume(65536); // above the maximum: nothing changes
    EXPECT_EQ(model.Values(10), (std::vector<DWORD>{30000, 30000}));
    volume.SetVolume(65535);
    EXPECT_EQ(model.Values(10), (std::vector<DWORD>{65535, 65535}));
    EXPECT_EQ(volume.GetVolume(), 65535u);

    EXPECT_TRUE(volume.MuteOn());
    BOOL mute = 0;
    EXPECT_TRUE(volume.GetMute(&mute));
    EXPECT_EQ(mute, 1);
    EXPECT_TRUE(volume.MuteOff());
    EXPECT_EQ(model.Values(11), std::vector<DWORD>{0});

    // The two switch kinds work in opposite senses: line off sets mute to 1 and the mux items to
    // 0, and line on reverses both.
    EXPECT_TRUE(volume.SwitchLineOff());
    EXPECT_EQ(model.Values(11), std::vector<DWORD>{1});
    EXPECT_EQ(model.Values(12), (std::vector<DWORD>{0, 0, 0}));
    EXPECT_EQ(model.Values(13), (std::vector<DWORD>{7, 7})); // not a switch
    EXPECT_TRUE(volume.SwitchLineOn());
    EXPECT_EQ(model.Values(11), std::vector<DWORD>{0});
    EXPECT_EQ(model.Values(12), (std::vector<DWORD>{1, 1, 1}));
}

TEST(MasterVolume, DisabledVolumeControlIsUnusable) {
    Model model(MIXERCONTROL_CONTROLF_DISABLED);
    CMasterVolume volume;
    EXPECT_FALSE(volume.IsVolumeAvailable());
    EXPECT_EQ(volume.GetVolume(), kNone);
    EXPECT_EQ(volume.GetVolumeMin(), kNone);
    EXPECT_EQ(volume.GetVolumeMax(), kNone);
    EXPECT_EQ(volume.GetVolumeSteps(), kNone);
    volume.SetVolume(100);
    EXPECT_EQ(model.Values(10), (std::vector<DWORD>{30000, 30000}));
}

TEST(MasterVolume, ChangesMadeElsewhereReachTheCallback) {
    Model model;
    CMasterVolume volume;
    DWORD steps, minimum, maximum, value;
    volume.GetInfo(&steps, &minimum, &maximum, &value, &OnChange);
    // The list outlives a single test, so it is emptied before counting.
    g_changes.clear();
    model.mixer.Change(13, {1, 1}); // another control: no callback
    Pump();
    EXPECT_TRUE(g_changes.empty());
    model.mixer.Change(10, {4096, 4096});
    Pump();
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0], std::make_pair(DWORD(4096), BOOL(0)));
    // A callback carries both values, so a mute change reports the volume set just before, 4096,
    // along with the new mute state.
    model.mixer.Change(11, {1});
    Pump();
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[1], std::make_pair(DWORD(4096), BOOL(1)));
}

// Each position is worth 512: 64 gives 32768 and 127 gives 65024. Position 128 would give 65536,
// one past the maximum, so it is held at 65535. That maps back to 127, which is why the return
// trip is checked only below 128.
TEST(MasterVolume, SliderMapping) {
    const struct {
        int position;
        DWORD volume;
    } cases[] = {{0, 0}, {1, 512}, {64, 32768}, {127, 65024}, {128, 65535}};
    for (const auto& c : cases) {
        EXPECT_EQ(SliderPositionToVolume(c.position), c.volume) << c.position;
        if (c.position < 128)
            EXPECT_EQ(VolumeToSliderPosition(c.volume), c.position);
    }
    EXPECT_EQ(VolumeToSliderPosition(65535), 127);
}

} // namespace
