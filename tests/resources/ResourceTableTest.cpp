// The embedded resource table: its 82 entries in order, their names and file
// names, the lookup by name hash, the trailing zero bytes, and the contents of
// the texts and pictures.

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// One row of the expected table. The tests walk these rows and compare them with what the lookup
// functions return, so the order of the rows is itself part of what is checked.
struct Entry
{
    const char* name;
    // Points straight at the embedded bytes, not at a copy, so the lookup result can be compared
    // by address.
    const char* data;
    // Counts the content only; the zero bytes checked behind it are not included.
    int size;
};

// One name gives three values: RES (help_xml) becomes { "help_xml", BinaryData::help_xml,
// BinaryData::help_xmlSize }. A resource that is renamed or dropped therefore stops the build
// instead of failing a test.
#define RES(n) Entry { #n, BinaryData::n, BinaryData::n##Size }

// Every resource by its named pointer and size, in table order.
const std::vector<Entry> table {
    RES (help_xml), RES (help_json), RES (presets_xml), RES (KV_Sorvane_xml), RES (layer_1_bg_svg),
    RES (depth_curve_text_svg), RES (timing_curve_text_svg), RES (guard_curve_text_svg), RES (ch_link_text_svg),
    RES (ch_weight_text_svg), RES (BackgroundShader_shader), RES (PlotShader_shader),
    RES (button_lr_bg_0_svg), RES (button_lr_off_2_svg), RES (button_lr_on_3_svg), RES (button_lr_out_1_svg),
    RES (button_ms_bg_0_svg), RES (button_ms_m_on_3_svg), RES (button_ms_off_2_svg), RES (button_ms_on_3_svg),
    RES (button_ms_out_1_svg), RES (button_ms_s_on_3_svg),
    RES (button_rect_big_bg_0_svg), RES (button_rect_big_off_2_svg), RES (button_rect_big_on_3_svg),
    RES (button_rect_big_out_1_svg), RES (button_rect_med_bg_0_svg), RES (button_rect_med_off_2_svg),
    RES (button_rect_med_on_3_svg), RES (button_rect_med_out_1_svg), RES (button_round_small_bg_0_svg),
    RES (button_round_small_off_2_svg), RES (button_round_small_on_3_svg), RES (button_round_small_out_1_svg),
    RES (button_round_tiny_bg_0_svg), RES (button_round_tiny_off_2_svg), RES (button_round_tiny_on_3_svg),
    RES (button_round_tiny_out_1_svg),
    RES (ch_link_green_svg), RES (ch_link_red_svg), RES (ch_weight_blue_svg), RES (ch_weight_purple_svg),
    RES (delta_toolbar_off_svg), RES (delta_toolbar_on_svg), RES (drag_handle_svg), RES (drag_handle_ring_svg),
    RES (knob_big_0_svg), RES (knob_big_bg_2_svg), RES (knob_big_ring_1_svg), RES (knob_big_top_3_svg),
    RES (knob_medium_0_svg), RES (knob_medium_bg_2_svg), RES (knob_medium_ring_1_svg), RES (knob_medium_top_3_svg),
    RES (knob_small_7_270_0_svg), RES (knob_small_11_270_0_svg), RES (knob_small_bg_2_svg),
    RES (knob_small_ring_1_svg), RES (knob_small_top_3_svg),
    RES (sidechain_toolbar_off_svg), RES (sidechain_toolbar_on_svg), RES (theme_toolbar_off_svg),
    RES (theme_toolbar_on_svg), RES (oversampling_toolbar_off_svg), RES (oversampling_toolbar_on_svg),
    RES (opensansboldwebfont_ttf), RES (opensansbolditalicwebfont_ttf), RES (opensansextraboldwebfont_ttf),
    RES (opensansextrabolditalicwebfont_ttf), RES (opensansitalicwebfont_ttf), RES (opensanslightwebfont_ttf),
    RES (opensanslightitalicwebfont_ttf), RES (opensansregularwebfont_ttf), RES (opensanssemiboldwebfont_ttf),
    RES (opensanssemibolditalicwebfont_ttf),
    RES (Knob_Metallic_Highlight_png), RES (Knob_Noise_png), RES (softMask_png), RES (defaultHelp_xml),
    RES (Armadillo_natvis), RES (companylogo_png), RES (kv_logo_svg),
};

#undef RES

// The file a resource name comes from: the last "_" turned back into a full
// stop, except for the fonts and two files with other names.
std::string expectedFileName (const std::string& name)
{
    // Here the first underscore stands for a space, which the general rule below would leave as it
    // is.
    if (name == "KV_Sorvane_xml")
        return "KV Sorvane.xml";
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
    if (name.rfind ("opensans", 0) == 0)
    {
        // Takes what lies between the 8 characters of "opensans" and "webfont". In
        // "opensansboldwebfont_ttf" the latter starts at 12, so 12 - 8 = 4 characters give "bold"
        // and the result is "opensans-bold-webfont.ttf".
        const auto face = name.substr (8, name.find ("webfont") - 8);
        return "opensans-" + face + "-webfont.ttf";
    }
    auto file = name;
    // Only the last underscore changes: "layer_1_bg_svg" becomes "layer_1_bg.svg". The name must
    // hold at least one underscore, as the position is used without a check.
    file[file.rfind ('_')] = '.';
    return file;
}

// The name hash of the lookup: h = 31 h + c over the bytes as signed values.
juce::uint32 nameHash (const char* s)
{
    // Unsigned, so that long names wrap modulo 2^32 in a defined way. For "ab" the steps are 97,
    // then 31 * 97 + 98 = 3105. The signed char cast makes a byte such as 0xf2 count as -14 on
    // platforms where plain char is unsigned too.
    juce::uint32 h = 0;
    for (; *s != 0; ++s)
        h = 31u * h + (juce::uint32) (juce::int32) (signed char) *s;
    return h;
}

// Picks the resources that must end in two zero bytes. Size counts as well as type, so a text of
// 32768 bytes or more belongs here while one of 32767 does not.
bool isBinaryOrLarge (const std::string& name, int size)
{
    // The part after the last underscore, such as "ttf" for "opensansboldwebfont_ttf"; the names
    // carry no full stop to split at.
    const auto ext = name.substr (name.rfind ('_') + 1);
    return ext == "ttf" || ext == "png" || size >= 32768;
}

// Passes the size along so that the conversion is bounded by the resource's own length instead of
// relying on a terminator.
juce::String text (const char* data, int size) { return juce::String::fromUTF8 (data, size); }

const char* lookUp (const char* name, int& size)
{
    // A value the lookup never reports, so a size of 0 after a miss must have been written by the
    // lookup itself.
    size = -1;
    return BinaryData::getNamedResource (name, size);
}
} // namespace

TEST (ResourceTable, HoldsTheEntriesInTableOrderWithTheirFileNames)
{
    // Both counts are asserted before the loop because it uses one index for the table and the two
    // BinaryData lists; a shorter list would be read past its end.
    ASSERT_EQ (BinaryData::namedResourceListSize, 82);
    ASSERT_EQ (table.size(), 82u);

    // Sets drop duplicates, so their final sizes tell how many different names and hashes there
    // are.
    std::set<std::string> names;
    std::set<juce::uint32> hashes;
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (table[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], table[i].name);
        // Wrapped in std::string to compare the text; two plain pointers would be compared by
        // address.
        EXPECT_EQ (std::string (BinaryData::originalFilenames[i]), expectedFileName (table[i].name));
        // This one does compare addresses: the lookup has to hand back the very pointer held in
        // the list, not an equal string elsewhere.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (table[i].name), BinaryData::originalFilenames[i]);
        names.insert (table[i].name);
        hashes.insert (nameHash (table[i].name));
    }
    EXPECT_EQ (names.size(), 82u);
    // The data lookup goes by the hash alone, so two entries sharing a hash could not be told
    // apart. A new resource that collides with an old one shows up here.
    EXPECT_EQ (hashes.size(), 82u);
    // Written out by hand, so that a mistake in expectedFileName cannot hide the same mistake in
    // the list.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("kv_logo_svg"), "kv_logo.svg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("layer_1_bg_svg"), "layer_1_bg.svg");
}

TEST (ResourceTable, EveryNameYieldsItsNamedPointerAndSizeFollowedByZeroBytes)
{
    for (const auto& e : table)
    {
        SCOPED_TRACE (e.name);
        int size = -1;
        // An address comparison: the lookup by name and the named variable must lead to the same
        // bytes.
        EXPECT_EQ (BinaryData::getNamedResource (e.name, size), e.data);
        EXPECT_EQ (size, e.size);
        // Stops at an empty or negative size, since the next checks index the data with it.
        ASSERT_GT (e.size, 0);
        // Text resources read as zero-terminated strings; fonts, pictures and
        // large texts carry a second zero byte.
        EXPECT_EQ (e.data[e.size], 0);
        // Fonts and pictures may contain zero bytes, so strlen is no measure for them. For small
        // texts, strlen equal to the size also proves that no zero byte sits inside the text.
        if (isBinaryOrLarge (e.name, e.size))
            EXPECT_EQ (e.data[e.size + 1], 0);
        else
            EXPECT_EQ (std::strlen (e.data), (size_t) e.size);
    }
}

TEST (ResourceTable, NamesOutsideTheTableYieldNothing)
{
    // Near misses: a file name instead of a resource name, other letter case, one letter short,
    // and a known stem with another ending. None may be matched loosely.
    for (const char* name : { "help.xml", "HELP_XML", "help_xm", "defaultHelp_json", "authors_txt", "", "presets.xml" })
    {
        SCOPED_TRACE (name);
        int size = -1;
        EXPECT_EQ (lookUp (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    // A null name counts as a miss like the others: null comes back and the size is set to 0.
    int size = -1;
    EXPECT_EQ (lookUp (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The file name lookup takes resource names too, so a file name finds nothing, and letter case
    // matters.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("help.xml"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Help_xml"), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("opensansboldwebfont_ttf"), "opensans-bold-webfont.ttf");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("KV_Sorvane_xml"), "KV Sorvane.xml");
}

TEST (ResourceTable, LookupComparesTheHashOnlyWithBytesTakenAsSigned)
{
    // Two strangers with the hash of "help_json": raising one byte by one and
    // lowering the next by 31 keeps h = 31 h + c; lowering by 124 after raising
    // the one before by 4 needs a byte above 0x7f, which only matches when bytes
    // count as signed values.
    const std::string ascii = "iFlp_json";
    // 'o' + 4 is 's' and 'n' - 124 is 110 - 124 = -14, stored as 0xf2. The first change adds 4 *
    // 31 = 124 to the hash and the second takes 124 away. Read as unsigned, the last byte would
    // add 242 instead of -14, leaving the hash 256 too high.
    const std::string high = std::string ("help_js") + (char) ('o' + 4) + (char) ('n' - 124);
    // Converted to unsigned char because a plain char may be signed and would then compare as -14.
    // The three assertions prove the made-up names before the lookup is judged by them.
    ASSERT_EQ ((unsigned char) high.back(), 0xf2);
    ASSERT_EQ (nameHash (ascii.c_str()), nameHash ("help_json"));
    ASSERT_EQ (nameHash (high.c_str()), nameHash ("help_json"));

    for (const auto& stranger : { ascii, high })
    {
        int size = -1;
        // A matching hash is enough to get the data, although the text of the name differs.
        EXPECT_EQ (lookUp (stranger.c_str(), size), BinaryData::help_json);
        EXPECT_EQ (size, BinaryData::help_jsonSize);
        // The file name lookup must reject the same name, so it cannot rest on the hash alone.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (stranger.c_str()), nullptr);
    }
}

TEST (ResourceTexts, HelpJsonDescribesAllControls)
{
    const auto json = juce::JSON::parse (text (BinaryData::help_json, BinaryData::help_jsonSize));
    // The object belongs to the parsed json value, which has to stay alive while this pointer is
    // used. Text that does not parse, or has no "help" object, gives null here and ends the test.
    auto* help = json["help"].getDynamicObject();
    ASSERT_NE (help, nullptr);

    const std::vector<std::pair<const char*, const char*>> titles {
        { "button_active", "Active" }, { "button_lr", "Channel Mode L/R" }, { "button_ms", "Channel Mode M/S" },
        { "button_depth", "Depth Curve" }, { "button_timing", "Timing Curve" }, { "button_guard", "Guard Curve" },
        { "button_retilt", "ReTilt Active" }, { "button_delta", "Delta Mode" }, { "button_sidechain", "Sidechain" },
        { "button_theme", "Theme" }, { "spectrum_area", "Spectrum Display" }, { "slider_depth", "Depth" },
        { "slider_bands", "Bands/Octave" }, { "slider_timing", "Timing" }, { "slider_guard", "Guard Band" },
        { "slider_retilt", "ReTilt" }, { "slider_output", "Output" }, { "slider_handle_freq", "Handle Frequency" },
        { "slider_handle_value", "Handle Value" }, { "slider_chLink", "Link L/R" }, { "slider_chWeight", "Weight M/S" },
    };
    // Together with the loop, which needs each listed key to be present, an equal count rules out
    // keys beyond the list. A new control's help text needs a row here too.
    EXPECT_EQ (help->getProperties().size(), (int) titles.size());
    for (const auto& [key, title] : titles)
    {
        SCOPED_TRACE (key);
        const auto entry = help->getProperty (key);
        ASSERT_TRUE (entry.isObject());
        EXPECT_EQ (entry["title"].toString(), juce::String (title));
        EXPECT_GE (entry["description"].toString().length(), 80);
    }
    // Only the opening of this description is fixed; text may follow it.
    EXPECT_TRUE (help->getProperty ("button_active")["description"].toString().startsWith (
        "When enabled, the spectral processing is applied to your audio signal. When disabled, the signal passes "
        "through unprocessed."));
}

TEST (ResourceTexts, HelpDocumentsHaveTheirRootsAndToolbarEntries)
{
    const auto help = juce::parseXML (text (BinaryData::help_xml, BinaryData::help_xmlSize));
    // parseXML returns null for text that is not well formed, so this guards the calls below.
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->hasTagName ("help"));
    // The root stands alone in this document; the entries checked next come from defaultHelp_xml.
    EXPECT_EQ (help->getNumChildElements(), 0);

    const auto defaults = juce::parseXML (text (BinaryData::defaultHelp_xml, BinaryData::defaultHelp_xmlSize));
    ASSERT_NE (defaults, nullptr);
    EXPECT_TRUE (defaults->hasTagName ("helpResources"));
    // A null description means the wording is not compared exactly, only searched for two words.
    struct Expected
    {
        const char *key, *title, *description;
    };
    // The descriptions are compared character for character, so their "\r\n" line ends must
    // survive both embedding and parsing.
    const Expected entries[] {
        { "abStates", "A/B States",
          "A/B allows to switch between two parameter states, i.e. quickly compare alternative control settings.\r\n\r\n"
          "A>B or B<A copies one state to another." },
        { "help", "Dynamic help mode",
          "Shows detailed information tooltips for all elements of the user interface.\r\n\r\nHover the mouse cursor "
          "over the control of interest to show additional information. Clicking the help button again hides the "
          "tooltips." },
        { "presetManagement", "Preset management",
          "Preset list. Alternatively, up/down buttons can be used to cycle through the list.\r\n\r\nRight click opens "
          "a context menu with advanced options for the creation of user defined presets and more." },
        { "settings", "Settings", nullptr },
        { "undoRedo", "Undo/Redo",
          "The undo/redo buttons allow to navigate previous control states. A detailed description of the event is "
          "shown in a tooltip.\r\n\r\nNote: Certain controls are not being tracked by the undo history (e.g. "
          "\"Bypass\")." },
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.key);
        auto* element = defaults->getChildByName (e.key);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("title"), juce::String (e.title));
        ASSERT_NE (element->getFirstChildElement(), nullptr);
        // The title is an attribute, but the description is the text of the first child, whatever
        // that child's tag is.
        const auto description = element->getFirstChildElement()->getText();
        if (e.description != nullptr)
            EXPECT_EQ (description, juce::String (e.description));
        else
            EXPECT_TRUE (description.contains ("settings") && description.contains ("import"));
    }
}

TEST (ResourceTexts, OtherTextsHaveTheirForm)
{
    const auto pages = juce::parseXML (text (BinaryData::KV_Sorvane_xml, BinaryData::KV_Sorvane_xmlSize));
    ASSERT_NE (pages, nullptr);
    EXPECT_TRUE (pages->hasTagName ("PageTables"));
    EXPECT_EQ (pages->getStringAttribute ("manufacturerCode"), "Qndl");
    EXPECT_EQ (pages->getStringAttribute ("pluginCode"), "Srvn");
    EXPECT_GT (pages->getNumChildElements(), 0);

    const auto natvis = juce::parseXML (text (BinaryData::Armadillo_natvis, BinaryData::Armadillo_natvisSize));
    ASSERT_NE (natvis, nullptr);
    EXPECT_TRUE (natvis->hasTagName ("AutoVisualizer"));

    for (const auto& [data, size] : { std::pair { BinaryData::BackgroundShader_shader, BinaryData::BackgroundShader_shaderSize },
                                      std::pair { BinaryData::PlotShader_shader, BinaryData::PlotShader_shaderSize } })
    {
        const auto shader = text (data, size);
        // indexOf gives -1 for a missing marker, which both assertions reject. The needles include
        // the line feed, so a marker followed by "\r\n" would not be found.
        const auto vertex = shader.indexOf ("#vertex___\n"), fragment = shader.indexOf ("#fragment___\n");
        ASSERT_EQ (vertex, 0);
        ASSERT_GT (fragment, vertex);
        // The text is cut at the fragment marker because each stage needs a version line of its
        // own; searching the whole text would let one line serve for both.
        EXPECT_TRUE (shader.substring (vertex, fragment).contains ("#version 330"));
        EXPECT_TRUE (shader.substring (fragment).contains ("#version 330"));
        EXPECT_TRUE (shader.substring (vertex, fragment).contains ("gl_Position"));
    }
}

TEST (ResourcePictures, DecodeAsImages)
{
    // Declared first so that JUCE is still initialised when the images below are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    for (const char* name : { "Knob_Metallic_Highlight_png", "Knob_Noise_png", "softMask_png", "companylogo_png" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // Ends the test on a missing picture before the decoder gets a null pointer.
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        // Data that no image format can decode gives an invalid image, whose width and height of 0
        // would still pass the square check.
        ASSERT_TRUE (image.isValid());
        EXPECT_GE (image.getWidth(), 32);
        EXPECT_EQ (image.getWidth(), image.getHeight());
    }
}
