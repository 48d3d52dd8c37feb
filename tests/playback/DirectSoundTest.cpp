// The DirectSound-style layer over SDL2: result texts, buffer creation, locking, notifications
// and their thread, and the device's ownership of its buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "playback/CheckResult.h"
#include "playback/EDirectSoundError.h"
#include "playback/EDirectSoundNotifyError.h"
#include "playback/TDirectSound.h"
#include "playback/TDirectSoundBuffer.h"
#include "playback/TNotifyThread.h"
#include "tests/playback/PlaybackSupport.h"
#include "tests/support/TestDir.h"
#include "tests/support/WavFixture.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;

// Shorthand for 16-bit PCM with the given channel count, at 44100 Hz unless another rate is given.
TWaveFormatEx Pcm16(std::uint16_t channels, std::uint32_t rate = 44100) {
    return Pcm16Format(channels, rate);
}

// Only the format's address is stored, so the format must outlive the description. Position-notify
// control is on by default; passing 0 as flags leaves it off.
TDSBufferDesc Streaming(const TWaveFormatEx& format, std::uint32_t bytes,
                        std::uint32_t flags = DSBCAPS_CTRLPOSITIONNOTIFY) {
    TDSBufferDesc d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &format;
    return d;
}

// A code that raises nothing yields "(no error)", which matches no expected message, so that case
// fails. The raised exception must also carry the code it was made from.
std::string MessageOf(std::int32_t code) {
    try {
        CheckResult(code);
    } catch (const EDirectSoundError& e) {
        EXPECT_EQ(e.ErrorCode(), code);
        return e.what();
    }
    return "(no error)";
}

TEST(CheckResultTest, ZeroPassesAndEveryOtherCodeRaisesItsText) {
    EXPECT_NO_THROW(CheckResult(0));
    // Each text is "DirectSound call failed: ", the code in hex without leading zeros, a carriage
    // return, then the description. Codes without a known description, such as 1, get the generic
    // text.
    const struct {
        std::uint32_t code;
        const char* message;
    } cases[] = {
        {0x88780064,
         "DirectSound call failed: 88780064\rThe specified WAVE format is not supported"},
        {0x88780078, "DirectSound call failed: 88780078\rNo sound driver is available for use"},
        {0x80070057,
         "DirectSound call failed: 80070057\rAn invalid parameter was passed to the returning "
         "function."},
        {0x12345678, "DirectSound call failed: 12345678\rUnrecognized error value."},
        {0x1, "DirectSound call failed: 1\rUnrecognized error value."},
    };
    // CheckResult takes a signed code, hence the cast; on failure the code is printed in hex.
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf(static_cast<std::int32_t>(c.code)), c.message) << std::hex << c.code;
}

class DirectSoundTest : public ::testing::Test {
  protected:
    // Every test starts on SDL's dummy driver, which needs no hardware. Tests that want another
    // driver switch before they make a device.
    void SetUp() override { test::UseAudioDriver("dummy"); }
    test::TestDir dir;
    UiQueue ui;
};

TEST_F(DirectSoundTest, ADeviceThatDoesNotExistIsNoDriver) {
    // An unknown driver name makes device creation fail with DSERR_NODRIVER and its text.
    test::UseAudioDriver("no-such-driver");
    try {
        TDirectSound device(ui);
        FAIL() << "made a device without a driver";
    } catch (const EDirectSoundError& e) {
        EXPECT_EQ(e.ErrorCode(), DSERR_NODRIVER);
        EXPECT_NE(std::string(e.what()).find("No sound driver is available for use"),
                  std::string::npos);
    }
}

// Opening the sound device leaves SIGINT and SIGTERM to the program: they still end it.
TEST_F(DirectSoundTest, TheDeviceLeavesTheTerminationSignalsAlone) {
    TDirectSound device(ui);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        // With a null new action, sigaction only reads the current disposition. SIG_DFL shows that
        // the device installed no handler of its own.
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
}

TEST_F(DirectSoundTest, BadDescriptionsAreRefusedWithTheirCodes) {
    TDirectSound device(ui);
    // Self-consistent 24-bit stereo (block align 2 × 3 = 6, 44100 × 6 bytes per second), so only
    // its depth can be the reason it is refused.
    TWaveFormatEx pcm24{WAVE_FORMAT_PCM, 2, 44100, 44100 * 6, 6, 24, 0};
    TWaveFormatEx badAlign = Pcm16(2);
    // Stereo 16-bit needs a block align of 2 × 2 = 4; 2 contradicts the channels and bits.
    badAlign.nBlockAlign = 2;
    const TWaveFormatEx stereo = Pcm16(2);
    TDSBufferDesc wrongSize = Streaming(stereo, 4096);
    // The record's own size field no longer matches the record, which counts as an invalid
    // parameter.
    wrongSize.dwSize = 40;
    TDSBufferDesc noFormat = Streaming(stereo, 4096);
    noFormat.lpwfxFormat = nullptr;
    const struct {
        const char* what;
        TDSBufferDesc desc;
        std::int32_t code;
    } cases[] = {
        {"24-bit", Streaming(pcm24, 6000), DSERR_BADFORMAT},
        {"inconsistent block align", Streaming(badAlign, 4096), DSERR_BADFORMAT},
        {"too small", Streaming(stereo, 0), DSERR_INVALIDPARAM},
        {"not whole frames", Streaming(stereo, 4098), DSERR_INVALIDPARAM},
        {"record size", wrongSize, DSERR_INVALIDPARAM},
        {"no format", noFormat, DSERR_INVALIDPARAM},
    };
    // Each description must fail in the constructor with its own code. ADD_FAILURE, unlike FAIL,
    // lets the remaining cases run.
    for (const auto& c : cases) {
        try {
            TDirectSoundBuffer buffer(device, c.desc);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const EDirectSoundError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
        }
    }
    // A refused buffer leaves no entry in the device's list.
    EXPECT_EQ(device.Buffers().size(), 1u) << "only the primary buffer is left";
}

TEST_F(DirectSoundTest, LockGivesTwoRegionsWhenTheRangeWraps) {
    TDirectSound device(ui);
    const TWaveFormatEx f = Pcm16(2);
    TDirectSoundBuffer buffer(device, Streaming(f, 4000));
    // A lock of the whole buffer needs no second region.
    const TLockRegions whole = buffer.Lock(0, 4000, 0);
    EXPECT_EQ(whole.bytes1, 4000u);
    EXPECT_EQ(whole.ptr2, nullptr);
    // The range runs past the end and wraps: 3900 + 300 = 4200 over 4000 bytes gives 100 bytes at
    // the tail and the other 200 from the start.
    const TLockRegions wrapped = buffer.Lock(3900, 300, 0);
    EXPECT_EQ(wrapped.ptr1, whole.ptr1 + 3900);
    EXPECT_EQ(wrapped.bytes1, 100u);
    EXPECT_EQ(wrapped.ptr2, whole.ptr1);
    EXPECT_EQ(wrapped.bytes2, 200u);
    buffer.Unlock(wrapped);
    buffer.Unlock(whole);
    // A start equal to the buffer's size, or a length beyond it, is refused rather than wrapped.
    EXPECT_THROW(buffer.Lock(4000, 4, 0), EDirectSoundError);
    EXPECT_THROW(buffer.Lock(0, 4001, 0), EDirectSoundError);
}

TEST_F(DirectSoundTest, SixtyThreePositionsAreAcceptedAndSixtyFourRefused) {
    TDirectSound device(ui);
    const TWaveFormatEx f = Pcm16(2);
    // 64 slots of 400 bytes (100 stereo frames each), so every offset is a whole frame inside the
    // 25600-byte buffer.
    TDirectSoundBuffer buffer(device, Streaming(f, 64 * 400));
    std::vector<std::uint32_t> offsets(64);
    for (std::uint32_t i = 0; i < offsets.size(); ++i) offsets[i] = i * 400;
    EXPECT_NO_THROW(buffer.SetNotifications(std::span(offsets).first(63)));
    try {
        // The offsets themselves are valid, so only their count can cause the refusal. It comes as
        // EDirectSoundNotifyError rather than a coded EDirectSoundError.
        buffer.SetNotifications(offsets);
        FAIL() << "64 positions were accepted";
    } catch (const EDirectSoundNotifyError& e) {
        EXPECT_STREQ(e.what(), "Notification positions exceed maximum of 64");
    }
}

TEST_F(DirectSoundTest, ABufferWithoutNotifyControlRefusesNotifications) {
    TDirectSound device(ui);
    const TWaveFormatEx f = Pcm16(1);
    // Flags of 0 leave out position-notify control.
    TDirectSoundBuffer buffer(device, Streaming(f, 4000, 0));
    const std::uint32_t offsets[] = {0};
    try {
        buffer.SetNotifications(offsets);
        FAIL();
    } catch (const EDirectSoundError& e) {
        EXPECT_EQ(e.ErrorCode(), DSERR_CONTROLUNAVAIL);
    }
}

// One shot through the disk driver: the ring's bytes reach the device once, the cursor's
// passing of each offset and the stop at the end arrive as notifications on the UI thread.
TEST_F(DirectSoundTest, AOneShotBufferPlaysItsBytesOnceAndNotifiesTheStop) {
    const std::string out = dir.file("device.raw");
    // The device's output goes into out through SDL's disk driver.
    test::UseDiskDriver(out, 2);
    // 3000 stereo frames: 6000 samples, 12000 bytes, exactly the buffer's size.
    const auto signal = test::NonSilentSignal(2 * 3000);
    {
        TDirectSound device(ui);
        const TWaveFormatEx f = Pcm16(2);
        TDirectSoundBuffer buffer(device, Streaming(f, 12000));
        const TLockRegions r = buffer.Lock(0, 12000, 0);
        std::memcpy(r.ptr1, signal.data(), 12000);
        buffer.Unlock(r);
        std::vector<std::int32_t> seen;
        buffer.OnNotify = [&](TDirectSoundBuffer&, std::int32_t i) { seen.push_back(i); };
        // OnNotify receives each position's index in this list, so 0, 1 and 2 for the three
        // offsets and 3 for the stop. 11999 is the buffer's last byte.
        const std::uint32_t offsets[] = {0, 6000, 11999, DSBPN_OFFSETSTOP};
        buffer.SetNotifications(offsets);
        // Without DSBPLAY_LOOPING the buffer plays through once.
        buffer.Play(0);
        ASSERT_TRUE(PumpUntil(ui, [&] { return !seen.empty() && seen.back() == 3; }));
        EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3}));
        // Once a one-shot buffer has stopped, its play cursor reads 0.
        EXPECT_EQ(buffer.GetPlayCursor(), 0u);
    }
    // The device was destroyed when the block closed, and only then is the output file read.
    const auto played = test::ReadFile(out);
    std::vector<std::int16_t> samples(played.size() / 2);
    std::memcpy(samples.data(), played.data(), samples.size() * 2);
    // Skips any silence the driver wrote before the buffer started.
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    ASSERT_GE(samples.end() - first, static_cast<std::ptrdiff_t>(signal.size()));
    EXPECT_TRUE(std::equal(signal.begin(), signal.end(), first));
    // Only silence may follow the signal, which shows the bytes went out once and did not loop.
    EXPECT_TRUE(std::all_of(first + static_cast<std::ptrdiff_t>(signal.size()), samples.end(),
                            [](auto s) { return s == 0; }));
}

// The old thread is blocked handing a notification to the UI thread when the notifications
// are replaced: that notification is dropped, and nothing of the old set arrives later.
TEST_F(DirectSoundTest, ReplacingNotificationsEndsTheOldThreadFirst) {
    TDirectSound device(ui);
    const TWaveFormatEx f = Pcm16(2);
    // 17640 bytes are 4410 stereo frames of 4 bytes.
    TDirectSoundBuffer buffer(device, Streaming(f, 17640));  // 0.1 s
    std::vector<std::int32_t> seen;
    buffer.OnNotify = [&](TDirectSoundBuffer&, std::int32_t i) { seen.push_back(i); };
    const std::uint32_t old[] = {0, 3000, 6000, 9000, 12000, DSBPN_OFFSETSTOP};
    buffer.SetNotifications(old);
    buffer.Play(DSBPLAY_LOOPING);
    ASSERT_TRUE(PumpUntil(ui, [&] { return seen.size() >= 3; }));
    // Not pumping: the old thread fills up with notifications and blocks in the hand-over.
    std::this_thread::sleep_for(60ms);
    // Stops while the old set is still installed.
    buffer.Stop();
    const std::size_t before = seen.size();
    // 8820 is the middle of the 17640-byte buffer; in the new set it has index 0 and the stop has
    // index 1.
    const std::uint32_t replacement[] = {8820, DSBPN_OFFSETSTOP};
    buffer.SetNotifications(replacement);
    // Anything the old thread still held would be delivered while pumping here.
    PumpFor(ui, 100ms);
    EXPECT_EQ(seen.size(), before) << "a notification of the old set ran after the replacement";

    buffer.Play(DSBPLAY_LOOPING);
    ASSERT_TRUE(PumpUntil(ui, [&] { return seen.size() >= before + 2; }));
    buffer.Stop();
    ASSERT_TRUE(PumpUntil(ui, [&] { return seen.back() == 1; })) << "the stop notification";
    // The new set has only indexes 0 and 1, so any higher index could only come from the old set.
    for (std::size_t i = before; i < seen.size(); ++i) EXPECT_LE(seen[i], 1) << i;
}

TEST_F(DirectSoundTest, DestroyingTheDeviceReleasesItsBuffers) {
    // Held by pointer so that the device can be destroyed while a buffer it made lives on.
    auto device = std::make_unique<TDirectSound>(ui);
    const TWaveFormatEx f = Pcm16(2);
    {
        TDirectSoundBuffer shortLived(*device, Streaming(f, 4000));
        // A buffer joins its device's list on construction and leaves it on destruction; the
        // primary buffer is always counted.
        EXPECT_EQ(device->Buffers().size(), 2u);
    }
    ASSERT_EQ(device->Buffers().size(), 1u);
    auto playing = std::make_unique<TDirectSoundBuffer>(*device, Streaming(f, 17640));
    ASSERT_EQ(device->Buffers().size(), 2u);
    // The primary buffer comes first, then the secondary buffer.
    EXPECT_EQ(device->Buffers()[0], &device->PrimaryBuffer());
    EXPECT_EQ(device->Buffers()[1], playing.get());
    try {
        // The dummy driver's one device is held by playing, so another secondary buffer fails with
        // DSERR_ALLOCATED.
        TDirectSoundBuffer second(*device, Streaming(f, 4000));
        ADD_FAILURE() << "the dummy driver's one device opened twice";
    } catch (const EDirectSoundError& e) {
        EXPECT_EQ(e.ErrorCode(), DSERR_ALLOCATED);
    }

    int notified = 0;
    playing->OnNotify = [&](TDirectSoundBuffer&, std::int32_t) { ++notified; };
    const std::uint32_t offsets[] = {0, 8820};
    playing->SetNotifications(offsets);
    playing->Play(DSBPLAY_LOOPING);
    ASSERT_TRUE(PumpUntil(ui, [&] { return notified > 0; }));

    // Destroying the device releases the buffers still in its list. playing survives as an object,
    // but Alive turns false.
    device.reset();
    EXPECT_FALSE(playing->Alive());
    const int after = notified;
    // The buffer was looping with two positions, yet no notification may arrive once it is
    // released.
    PumpFor(ui, 50ms);
    EXPECT_EQ(notified, after) << "a released buffer still notifies";
    try {
        // A released buffer refuses calls with DSERR_INVALIDCALL.
        playing->Play(DSBPLAY_LOOPING);
        FAIL() << "a released buffer played";
    } catch (const EDirectSoundError& e) {
        EXPECT_EQ(e.ErrorCode(), DSERR_INVALIDCALL);
    }
    // The buffer object is destroyed after its device.
    playing.reset();
}

}  // namespace
}  // namespace kestrune
