#pragma once

// Behaviour flags of a parameter, fixed at construction.
namespace ParamFlag
{
constexpr unsigned NoRounding = 0x1;
constexpr unsigned NotAutomatable = 0x4;
constexpr unsigned RefreshOnSampleRate = 0x8;
constexpr unsigned NoUndo = 0x10;
constexpr unsigned Inverted = 0x20;
constexpr unsigned KeepOnPresetChange = 0x100;
constexpr unsigned Meta = 0x200;
constexpr unsigned NotSaved = 0x400;
constexpr unsigned FlatGain = 0x800;
constexpr unsigned HostBypass = 0x1000;
constexpr unsigned DynamicBandCopy = 0x2000;
} // namespace ParamFlag

// Changed bits: one per consumer, raised by writers and cleared by each consumer.
namespace ChangedBit
{
constexpr unsigned DSP = 0x1;
constexpr unsigned Editor = 0x2;
constexpr unsigned Host = 0x4;

constexpr unsigned AllConsumers = 0xffff; // editor and internal setters
constexpr unsigned FromHost = 0xfffb;     // everybody but the host notifier
constexpr unsigned FromDSP = 0xfffe;      // everybody but the DSP hand-over

constexpr unsigned RangeChanged = 0x10000;
constexpr unsigned VisualRangeChanged = 0x20000;
constexpr unsigned DefaultChanged = 0x40000;
} // namespace ChangedBit

// Why a value moved, read and cleared by the editor's poller.
namespace ChangeCause
{
constexpr unsigned Paste = 0x1;
constexpr unsigned Preset = 0x2;
constexpr unsigned StateLoaded = 0x4;
constexpr unsigned HostRestore = 0x8;
constexpr unsigned Editor = 0x10;
constexpr unsigned PresetPartReset = 0x20;
constexpr unsigned ABSwitch = 0x40;
constexpr unsigned PresetObject = 0x80;
constexpr unsigned HostAutomation = 0x100;
constexpr unsigned Undo = 0x200;
constexpr unsigned Redo = 0x400;
constexpr unsigned FrontEndBuilt = 0x800;
constexpr unsigned DSP = 0x1000;
constexpr unsigned BandAdded = 0x2000;
constexpr unsigned BandRemoved = 0x4000;
} // namespace ChangeCause
