#include "editor/SharePresetOverlay.h"

#include "editor/Clipboard.h"
#include "editor/PresetNameOverlays.h"
#include "lookandfeel/FontManager.h"
#include "processor/ProductInfo.h"

#include <string>

using OverlayMetrics::scaled;

//==============================================================================
namespace
{
bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of an XML attribute written between double quotes.
std::string escapeAttribute (const std::string& text)
{
    std::string out;
    out.reserve (text.size() + 16);
    for (const char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (static_cast<unsigned char> (c) < 0x20)
                    out += "&#" + std::to_string (static_cast<int> (c)) + ";";
                else
                    out += c;
        }
    }
    return out;
}

// Letters, digits and "-._~" stand for themselves in a URL; everything else
// is sent as the percent-encoded bytes of its UTF-8 form.
bool isUnreserved (unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

std::string percentEncode (const juce::String& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Line breaks in a mailto body are CR LF, whatever the text used.
    const auto normalised = text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n').replace ("\n", "\r\n");
    const std::string bytes = normalised.toStdString();
    std::string out;
    out.reserve (bytes.size() * 3);
    for (const char ch : bytes)
    {
        const auto c = static_cast<unsigned char> (ch);
        if (isUnreserved (c))
        {
            out += static_cast<char> (c);
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

// What may appear in a link handed to the desktop. The link travels through
// a shell command line in double quotes, so quotes, backslashes, '$' and '`'
// must never reach it; a link built by mailtoLink consists of these only.
bool isSafeLink (const juce::String& link)
{
    return link.isNotEmpty() && link.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!&()*+,;=%");
}
} // namespace

juce::String ShareCode::withPresetName (const juce::String& codeText, const juce::String& name)
{
    // Worked on as UTF-8 bytes: the structure is ASCII, and a multi-byte
    // character never contains an ASCII byte.
    const std::string code = codeText.toStdString();
    const size_t n = code.size();
    auto endsTagName = [] (char c) { return isXmlSpace (c) || c == '/' || c == '>'; };

    if (n < 2 || code[0] != '<' || endsTagName (code[1]) || code[1] == '?' || code[1] == '!')
        return codeText;

    size_t pos = 1;
    while (pos < n && ! endsTagName (code[pos]))
        ++pos;
    const std::string head = code.substr (0, pos);

    // The attributes of the start tag, without any preset-name attribute. The
    // walk stops at the end of the start tag or at anything it cannot read;
    // the rest is kept as it stands.
    std::string kept;
    for (;;)
    {
        const size_t start = pos;
        size_t p = pos;
        while (p < n && isXmlSpace (code[p]))
            ++p;
        if (p == start || p >= n || code[p] == '/' || code[p] == '>')
            break;

        const size_t nameStart = p;
        while (p < n && code[p] != '=' && ! endsTagName (code[p]))
            ++p;
        const std::string attributeName = code.substr (nameStart, p - nameStart);
        while (p < n && isXmlSpace (code[p]))
            ++p;
        if (attributeName.empty() || p >= n || code[p] != '=')
            break;
        ++p;
        while (p < n && isXmlSpace (code[p]))
            ++p;
        if (p >= n || (code[p] != '"' && code[p] != '\''))
            break;
        const size_t close = code.find (code[p], p + 1);
        if (close == std::string::npos)
            break;

        pos = close + 1;
        if (attributeName != presetNameAttribute)
            kept += code.substr (start, pos - start);
    }

    std::string result = head;
    if (name.isNotEmpty())
        result += std::string (" ") + presetNameAttribute + "=\"" + escapeAttribute (name.toStdString()) + "\"";
    result += kept;
    result += code.substr (pos);
    return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
}

juce::String ShareCode::presetNameOf (const juce::String& code)
{
    const auto element = juce::parseXML (code);
    if (element == nullptr)
        return {};
    return NameRules::filter (element->getStringAttribute (presetNameAttribute));
}

juce::String ShareCode::mailSubject() { return juce::String (ProductInfo::name) + " Preset"; }

juce::String ShareCode::mailBody (const juce::String& code)
{
    const juce::String product (ProductInfo::name);
    return "This e-mail contains a " + product + " Preset. To load it, just copy and paste the code below into a "
           + product + " instance.\n\n-------- copy code below this line --------\n\n" + code
           + "\n\n-------- copy code above this line --------\n\n\n";
}

juce::String ShareCode::mailtoLink (const juce::String& subject, const juce::String& body)
{
    return juce::String ("mailto:?subject=") + percentEncode (subject) + "&body=" + percentEncode (body);
}

bool ShareCode::launchLink (const juce::String& link)
{
    if (! isSafeLink (link))
        return false;
    // Not parsed: juce::URL would decode the query and encode it again with
    // '+' for blanks, which mail applications show as it stands.
    return juce::URL::createWithoutParsing (link).launchInDefaultBrowser();
}

//==============================================================================
juce::Point<int> ShareDialogGeometry::contentSize (float s) { return { scaled (440.5f, s), scaled (370.5f, s) }; }

juce::Rectangle<int> ShareDialogGeometry::nameField (int width, int, float s)
{
    return { scaled (15.5f, s), scaled (75.5f, s), width - scaled (30.5f, s), scaled (20.5f, s) };
}

juce::Rectangle<int> ShareDialogGeometry::copyButton (int width, int height, float s)
{
    return { scaled (15.5f, s), height - scaled (41.5f, s), (width - scaled (45.5f, s)) / 2, scaled (26.5f, s) };
}

juce::Rectangle<int> ShareDialogGeometry::mailButton (int width, int height, float s)
{
    const auto copy = copyButton (width, height, s);
    return copy.withX (copy.getRight() + scaled (15.5f, s));
}

juce::Rectangle<int> ShareDialogGeometry::codeView (int width, int, float s)
{
    return { scaled (12.5f, s), scaled (104.5f, s), width - scaled (24.5f, s), scaled (215.5f, s) };
}

int ShareDialogGeometry::textX (float s) { return scaled (15.5f, s); }
int ShareDialogGeometry::textWidth (int width, float s) { return width - scaled (30.5f, s); }
int ShareDialogGeometry::firstTextBaseline (float s) { return scaled (30.5f, s); }
int ShareDialogGeometry::secondTextBaseline (float s) { return scaled (49.5f, s); }

//==============================================================================
SharePresetOverlay::SharePresetOverlay (const juce::String& titleToUse) : WindowOverlay (titleToUse)
{
    for (auto* b : { &copyButton, &mailButton })
    {
        b->addListener (this);
        b->setLookAndFeel (&dialogLookAndFeel);
        addAndMakeVisible (b);
    }

    codeView.setMultiLine (true, true);
    codeView.setReadOnly (true);
    codeView.setSelectAllWhenFocused (true);
    codeView.setLookAndFeel (&codeLookAndFeel);
    addAndMakeVisible (codeView);

    NameRules::restrictInput (nameEditor);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    nameEditor.setTextToShowWhenEmpty ("Preset Name (optional)", juce::Colours::grey);
    nameEditor.setLookAndFeel (&dialogLookAndFeel);
    addAndMakeVisible (nameEditor);

    const auto size = ShareDialogGeometry::contentSize (scale);
    setSize (size.x, size.y);
}

SharePresetOverlay::~SharePresetOverlay()
{
    nameEditor.removeListener (this);
    for (juce::Component* c : { static_cast<juce::Component*> (&copyButton), static_cast<juce::Component*> (&mailButton),
                                static_cast<juce::Component*> (&codeView), static_cast<juce::Component*> (&nameEditor) })
        c->setLookAndFeel (nullptr);
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    WindowOverlay::paint (g);
    const juce::Colour black (0xff000000);
    const int x = ShareDialogGeometry::textX (scale);
    const int w = ShareDialogGeometry::textWidth (getWidth(), scale);
    drawMultiLineText (g, "Copy & paste the following code to share or recall the current plug-in state.", x,
                       ShareDialogGeometry::firstTextBaseline (scale), w, black);
    drawMultiLineText (g,
                       "Optional: By specifying a preset name, this code will automatically try to create a user "
                       "preset (when pasted).",
                       x, ShareDialogGeometry::secondTextBaseline (scale), w, black);
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();
    const int w = getWidth(), h = getHeight();
    const float s = scale;

    codeView.setScrollBarThickness (scaled (8.5f, s));
    // Also the text already shown, which was set before the window scaled the dialog.
    codeView.applyFontToAllText (FontManager::getRegularFont (13.0f * s, false));
    nameEditor.applyFontToAllText (FontManager::getRegularFont (14.0f * s, false));

    nameEditor.setBounds (ShareDialogGeometry::nameField (w, h, s));
    copyButton.setBounds (ShareDialogGeometry::copyButton (w, h, s));
    mailButton.setBounds (ShareDialogGeometry::mailButton (w, h, s));
    codeView.setBounds (ShareDialogGeometry::codeView (w, h, s));
    codeLookAndFeel.scale = s;
}

void SharePresetOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    const auto size = ShareDialogGeometry::contentSize (s);
    setSize (size.x, size.y);
    dialogLookAndFeel.scale = s;
}

void SharePresetOverlay::reset (const juce::String& newCode)
{
    nameEditor.setText (ShareCode::presetNameOf (newCode), false);
    code = newCode;
    code = getPreset();
    codeView.setText (code);
}

juce::String SharePresetOverlay::getPreset() const
{
    return ShareCode::withPresetName (code, NameRules::filter (nameEditor.getText()));
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &nameEditor)
        return;

    // Typed and pasted text is filtered by the field itself; text put in by a
    // program is brought under the same rule here, so that the field shows
    // the name the code carries.
    const auto text = nameEditor.getText();
    if (const auto allowed = NameRules::filter (text); allowed != text)
        nameEditor.setText (allowed, false);

    code = getPreset();
    codeView.setText (code);
}

void SharePresetOverlay::refreshCode()
{
    // The field's change notice travels through the message loop; a click that
    // overtakes it still passes on what the field shows.
    if (const auto current = getPreset(); current != code)
    {
        code = current;
        codeView.setText (code);
    }
}

void SharePresetOverlay::buttonClicked (juce::Button* b)
{
    if (b == &copyButton)
        copyToClipboard();
    else if (b == &mailButton)
        shareByMail();
}

void SharePresetOverlay::copyToClipboard()
{
    refreshCode();
    codeView.setHighlightedRegion ({ 0, code.length() });
    Clipboard::copyText (code);
}

void SharePresetOverlay::shareByMail()
{
    refreshCode();
    // A mail application that cannot be started is not reported: the dialog stays open.
    if (openLink)
        openLink (ShareCode::mailtoLink (ShareCode::mailSubject(), ShareCode::mailBody (code)));
}
