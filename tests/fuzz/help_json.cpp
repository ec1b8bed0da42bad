// Any bytes as the user's help file ("Sorvane_help.json" in the maker folder)
// and as help JSON text: read with its size, encoding and nesting checks, then
// every text looked up through all sources, as the hover help does.
#include "FuzzSupport.h"

#include "editor/DynamicHelpOverlay.h"
#include "params/ParamText.h"

namespace
{
HelpText::Sources& sources()
{
    static auto* s = [] {
        auto* embedded = new HelpText::Sources (HelpText::Sources::embedded());
        fuzz::onTeardown ([embedded] { delete embedded; });
        return embedded;
    }();
    return *s;
}

// The keys of the embedded texts and of the given help object.
juce::StringArray keysOf (const HelpText::Sources& s, const juce::var& user)
{
    juce::StringArray keys { "", "settings", "help", "undo", "depth", "help." };
    for (const auto* root : { s.helpRoot.get(), s.defaultHelpRoot.get() })
        if (root != nullptr)
            for (const auto* child : root->getChildIterator())
                keys.add (child->getTagName());
    if (auto* object = user.getDynamicObject())
        if (auto* help = object->getProperty ("help").getDynamicObject())
            for (const auto& property : help->getProperties())
                keys.add (property.name.toString());
    return keys;
}
} // namespace

SORVANE_FUZZ_TARGET (help_json)
{
    fuzz::prepareProcess();
    auto& s = sources();

    // As help text embedded in the library, which is UTF-8.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (ParamText::isValidUtf8 (bytes, size))
    {
        juce::var parsed;
        if (HelpText::parseJson (juce::String::fromUTF8 (bytes, static_cast<int> (size)), parsed).failed())
            FUZZ_CHECK (parsed.isVoid());
    }

    // As the user's file.
    const auto file = HelpText::userFileLocation();
    fuzz::writeFile (file, data, size);
    const auto user = HelpText::readUserFile (file);
    FUZZ_CHECK (user.error.isEmpty() || user.json.isVoid());

    s.userHelpJson = user.json;
    for (const auto& key : keysOf (s, user.json))
        s.lookup (key);
    s.userHelpJson = juce::var();
    return 0;
}
