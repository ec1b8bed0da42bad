#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

// The coupling between a curve editor's handles and its master knob.
//
// The knob shows the mean of the normalised Values (y, 0 at the top) of the
// active handles, and turning it moves all active handles together: by one
// offset, or with Shift by one factor, which keeps the proportions between
// the points. Both sides reach each other only through parameters, so every
// write comes back as an echo from the parameter poller; the state machine
// below decides which side drives at a given moment, so that an echo does not
// drive the other side back.

namespace KV_CouplingMath
{
// What caused a polled parameter change.
enum class Cause
{
    userInterface, // the editor's own writes and their echoes
    host,          // automation
    other          // presets, A/B, state load, undo, redo, paste
};

// The change-cause bits of the parameter system: the editor's bit wins; the
// host's counts only without it and without a state load; everything else
// (including no bit at all) is "other".
inline constexpr unsigned causeStateLoaded = 0x0004;
inline constexpr unsigned causeEditor = 0x0010;
inline constexpr unsigned causeHost = 0x0100;
Cause classify (unsigned causes) noexcept;

// The mean of the values in float; nothing for an empty list.
std::optional<float> mean (std::span<const float> values) noexcept;

// The positions for a knob value m, one per active handle: `bases` are the
// handles' base values in slot order, `out` (same size) receives the targets.
// Offset mode adds (m - mean of bases) to every base; proportional mode scales
// the bases by m / mean (at most 1 / the largest base, at least 0.1), or puts
// every handle at m when the mean is 0.001 or less. The result is shifted so
// that its mean is m, then clamped into 0..1 in at most maxPasses passes, each
// handing what a clamped value lost or gained to the values still free.
void handlesFromMaster (std::span<const float> bases, float m, bool proportional, int maxPasses,
                        std::span<float> out) noexcept;

// Two knob values that a float round trip through the parameter makes equal.
inline constexpr float echoTolerance = 1.0e-5f;
} // namespace KV_CouplingMath

// Which side of a curve drives, and the base shape from which knob moves
// start. It owns no timer: the host starts and stops its one-shot timer and
// calls timerCallback when it fires. Message thread only.
class KV_CurveCoupling
{
public:
    using Cause = KV_CouplingMath::Cause;

    enum State : int
    {
        idle = 0,             // either side may drive
        knobDrives = 1,       // the user turns the knob: handles follow
        handlesDrive = 2,     // the user edits handles or their fields: the knob follows
        hostBandDrives = 3,   // the host changes a band point: the knob follows
        hostMasterDrives = 4  // the host changes the master: handles follow
    };

    // How long a driving state holds after its last event.
    static constexpr int holdMs = 100;
    // How often Shift is polled once a Shift drag of the knob begins.
    static constexpr int shiftPollMs = 50;

    // The curve editor's side.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Starts the timer with this interval, restarting it when it runs.
        virtual void couplingStartTimer (int intervalMs) = 0;
        virtual void couplingStopTimer() = 0;
        // The y of the handle in slot k when that handle is active.
        virtual std::optional<float> couplingHandleY (int slot) const = 0;
    };

    // What a master change asks of the handles.
    struct MasterMove
    {
        bool move = false;
        bool proportional = false;
    };

    KV_CurveCoupling (Host& host, int numPoints);

    // Any "other" change of a watched parameter, before anything else: the
    // driving side is forgotten and the timer stops. A Shift drag that was
    // under way is over too, so that the next one captures a fresh base.
    void otherChange();

    // A polled change of the master (after otherChange for "other" causes).
    MasterMove masterChanged (Cause cause, float value);

    // A handle move or a value-field change: false when another side drives
    // and the edit must not write. Otherwise the handles drive from now on and
    // the base values are captured from the active handles.
    bool beginHandleEdit();

    // A polled change of a band Active parameter; true when the knob must be
    // recomputed from the handles. A handle that became active takes its y as
    // its base (unless the knob drives); an "other" change (preset, A/B,
    // undo) makes the whole loaded shape the base.
    bool bandActiveChanged (Cause cause, int slot, bool nowActive, float y);

    // A polled change of a band Value parameter; true when the knob must be
    // recomputed. The value becomes the slot's base unless the knob drives;
    // an "other" change makes the whole loaded shape the base.
    bool bandValueChanged (Cause cause, int slot, float value);

    // A point added by the user at height y.
    void pointAdded (int slot, float y);

    // Whether the knob may follow the handles now (no one turns it).
    bool knobFollowsHandles() const noexcept { return state == idle || state == handlesDrive || state == hostBandDrives; }

    // The editor gave the knob this value from the handles. Its echo, the
    // knob's own write of that value coming back as a user change of the
    // master, must not move the handles: it is no turn of the knob.
    void knobSetFromHandles (float value) { pendingKnobEcho = value; }

    // Every active handle's y becomes its base value.
    void captureBase();
    // What a band change of that cause does to the state; whether the knob
    // follows it.
    bool bandChangedBy (Cause cause);

    // The timer fired: ends the driving state, or, while Shift is polled,
    // waits for its release and then takes the scaled shape as the new base.
    void timerCallback();

    int state = idle;
    std::vector<float> baseValues;
    bool shiftBaseCaptured = false;
    bool shiftPolling = false;
    std::optional<float> pendingKnobEcho;

    // Whether Shift is held now. Tests replace it.
    std::function<bool()> isShiftHeld;

private:
    void startHold (int ms = holdMs) { host.couplingStartTimer (ms); }

    Host& host;
};
