// JUCE's VST3 client, compiled here and nowhere else (CMakeLists.txt takes
// JUCE's own copy out of the plug-in's sources). What the plug-in adds at the
// host's edge is read ahead of it, and once JUCE's classes are known the
// compiler checks that they are what that edge relies on: a JUCE whose client
// differs fails to build here instead of leaving the plug-in's reports and
// its host's reads unseen.
#include "processor/vst3/DeferredXConnection.h"
#include "processor/vst3/HostEdgeController.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>

#include <type_traits>

// The checks below name JUCE's members by their own names.
#undef XWindowSystem
#undef EditController
#undef setComponentState
#undef IAudioProcessor
#undef setupProcessing
#undef process

namespace
{
using Steinberg::tresult;
using Steinberg::Vst::AudioProcessorAtHostEdge;
using Steinberg::Vst::EditControllerAtHostEdge;
using JuceController = juce::JuceVST3EditController;
using JuceComponent = juce::JuceVST3Component;

// JUCE's edit controller stands on the edge: every call into the host goes
// through the edge's gate, it hears the processor's own changes as one of its
// listeners (which is how the processor tells it from other listeners and
// reaches its copy), and the host's reads, disconnect and handler reach the
// edge's own members, which JUCE leaves alone. Its answer to a loaded state
// is its own, which the edge runs inside its mark.
static_assert (std::is_base_of_v<EditControllerAtHostEdge, JuceController>);
static_assert (std::is_base_of_v<juce::AudioProcessorListener, JuceController>);
static_assert (std::is_base_of_v<Steinberg::Vst::IEditController, JuceController>);
static_assert (std::is_same_v<decltype (&JuceController::getParamNormalized), decltype (&EditControllerAtHostEdge::getParamNormalized)>);
static_assert (std::is_same_v<decltype (&JuceController::disconnect), decltype (&EditControllerAtHostEdge::disconnect)>);
static_assert (std::is_same_v<decltype (&JuceController::setComponentHandler), decltype (&EditControllerAtHostEdge::setComponentHandler)>);
static_assert (std::is_same_v<decltype (&JuceController::getComponentHandler), decltype (&EditControllerAtHostEdge::getComponentHandler)>);
static_assert (std::is_same_v<decltype (&JuceController::setComponentState), decltype (&EditControllerAtHostEdge::setComponentState)>);
static_assert (std::is_same_v<decltype (&JuceController::juceSetComponentState), tresult (PLUGIN_API JuceController::*) (Steinberg::IBStream*)>);

// JUCE's component stands on the edge too: the host's process and
// setupProcessing reach the edge's, which run JUCE's own; and it is the play
// head it hands the processor, which is how the processor finds the edge.
static_assert (std::is_base_of_v<AudioProcessorAtHostEdge, JuceComponent>);
static_assert (std::is_base_of_v<HostControllerView::ComponentEdge, JuceComponent>);
static_assert (std::is_base_of_v<juce::AudioPlayHead, JuceComponent>);
static_assert (std::is_same_v<decltype (&JuceComponent::process), decltype (&AudioProcessorAtHostEdge::process)>);
static_assert (std::is_same_v<decltype (&JuceComponent::setupProcessing), decltype (&AudioProcessorAtHostEdge::setupProcessing)>);
static_assert (std::is_same_v<decltype (&JuceComponent::juceProcess), tresult (PLUGIN_API JuceComponent::*) (Steinberg::Vst::ProcessData&)>);
static_assert (std::is_same_v<decltype (&JuceComponent::juceSetupProcessing), tresult (PLUGIN_API JuceComponent::*) (Steinberg::Vst::ProcessSetup&)>);
} // namespace
