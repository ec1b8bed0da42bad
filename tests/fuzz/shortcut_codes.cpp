// Stored shortcut codes: every key of the "shortcuts" group set to a field of
// the input, as a hand-edited or damaged configuration file may hold them. The
// shortcut editor reads them, pushes them into the panel's key handler, the
// bound keys are pressed, and what the editor stores back reads back the same.
#include "FuzzSupport.h"
#include "ProductChecks.h"

#include "processor/SorvaneParameters.h"
#include "shell/KV_ShortcutOverlay.h"

#include <memory>
#include <vector>

namespace
{
DadoParamManager& manager()
{
    static auto* m = [] {
        fuzz::prepareProcess();
        fuzz::resetConfiguration();
        auto* created = SorvaneParameters::createManager().release();
        fuzz::onTeardown ([created] { delete created; });
        return created;
    }();
    return *m;
}

std::vector<int> codesOf (const KV_ShortcutOverlay& overlay)
{
    std::vector<int> codes;
    for (const auto& row : overlay.rows)
    {
        for (const auto& slot : row.slots)
            codes.push_back (slot.keyCode);
        codes.push_back (row.enabled ? 1 : 0);
    }
    codes.push_back (overlay.enabled ? 1 : 0);
    codes.push_back (overlay.visualizeFocus ? 1 : 0);
    codes.push_back (overlay.mouseFocus ? 1 : 0);
    return codes;
}
} // namespace

SORVANE_FUZZ_TARGET (shortcut_codes)
{
    auto& m = manager();

    // The keys in the order the editor knows them, each given the next field.
    KV_ShortcutOverlay names;
    names.addProductRows();
    juce::StringArray keys;
    for (const auto& row : names.rows)
    {
        for (const auto& slot : row.slots)
            keys.add (slot.name);
        keys.add (row.enabledKey);
    }
    keys.addArray ({ "enabled", "visualize_focus", "mouse_focus" });

    fuzz::Input input (data, size);
    juce::XmlElement root (ParamManager::XML_ROOT_TAG);
    auto* group = root.createNewChildElement (KV_ShortcutOverlay::configSection);
    for (const auto& key : keys)
    {
        if (input.empty())
            break;
        group->setAttribute (key, input.field());
    }
    fuzz::resetConfiguration();
    fuzz::configFolder().createDirectory();
    FUZZ_CHECK (ParamList::writeXmlFile (root, fuzz::configFile (SorvaneParameters::configFileName)));

    KV_ShortcutOverlay overlay;
    overlay.paramManager = &m;
    overlay.addProductRows();
    overlay.loadAll();
    for (const auto& row : overlay.rows)
        for (const auto& slot : row.slots)
        {
            FUZZ_CHECK (KV_KeyRules::isStorableKeyCode (slot.keyCode));
            KV_ModifierKeyHandler::keyCodeToDisplayString (slot.keyCode);
        }

    KV_ModifierKeyHandler handler;
    handler.paramManager = &m;
    handler.registerProductKeys();
    overlay.applyTo (handler);
    handler.enabled = true;
    handler.mouseFocus = false;
    for (const auto& row : overlay.rows)
        for (const auto& slot : row.slots)
            if (slot.keyCode > 0 && slot.keyCode < 128)
            {
                handler.keyPressed (juce::KeyPress (slot.keyCode), false);
            }
    handler.releaseAll();
    fuzz::checkValues (m.getParamManager());

    // What the editor stores reads back as the same bindings.
    overlay.storeAll();
    KV_ShortcutOverlay reread;
    reread.paramManager = &m;
    reread.addProductRows();
    reread.loadAll();
    FUZZ_CHECK (codesOf (reread) == codesOf (overlay));
    return 0;
}
