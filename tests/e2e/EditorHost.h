#pragma once

#include "processor/PluginProcessor.h"
#include "shell/PluginEditor.h"

// The editor as a host gets it: the plug-in's entry point registers the
// product editor's maker, and the host asks the processor for its editor.
namespace e2e
{
inline void registerProductEditor()
{
    // As the entry point does, before the first processor is asked.
    SorvaneProcessor::editorFactory = &createSorvaneEditor;
}

// The processor's editor (the caller owns it, as a host does), or null when
// the processor hands out anything but the product editor.
inline SorvaneEditor* createProductEditor (SorvaneProcessor& processor)
{
    registerProductEditor();
    auto* editor = processor.createEditorIfNeeded();
    if (auto* product = dynamic_cast<SorvaneEditor*> (editor))
        return product;
    delete editor;
    return nullptr;
}
} // namespace e2e
