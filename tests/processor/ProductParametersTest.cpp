/*
 * Pins the product's parameter set as the host and the user see it: index numbers, descriptors,
 * knob curves and texts, factory presets, and the preset file built into the binary. Most checks
 * reach a parameter through KVP, so the index table is tested first with literal numbers, and the
 * other tests build on it. The tests on ProductTest start without a configuration folder; the
 * index and resource tests are plain ones and touch no configuration. A parameter set is built
 * either bare with create() or inside a manager with createManager(), which the preset tests need.
 */
#include "ProductTestHome.h"
#include "processor/KVP.h"

#include <BinaryData.h>

using ProductParameters = ProductTest;

// Literal numbers are what let this test notice a reordering. The other tests look parameters up
// through KVP and would shift along with it.
TEST (ParameterIndexTable, FieldsAndPointVectors)
{
    EXPECT_EQ (KVP.sidechain, 9);
    EXPECT_EQ (KVP.ch_mode, 10);
    EXPECT_EQ (KVP.bypass_master, 98);
    EXPECT_EQ (KVP.curve_selection, 97);
    // One past the last host parameter, so loops that run up to numParameters do not touch this
    // index.
    EXPECT_EQ (KVP.oversamplingX, KVP.numParameters);
    EXPECT_EQ (KVP.bandDepthFreq.size(), 12u);
    EXPECT_EQ (KVP.bandTimingValue.size(), 8u);
    EXPECT_EQ (KVP.bandGuardActive.size(), 8u);
    // Element 11 is point 12. The three ends lie 12 apart, the length of one vector: 24, 36, 48.
    EXPECT_EQ (KVP.bandDepthActive[11], 24);
    EXPECT_EQ (KVP.bandDepthFreq[11], 36);
    EXPECT_EQ (KVP.bandDepthValue[11], 48);
    // Six vectors of 8 after index 48 end at 48 + 48 = 96, which leaves 97 for curve_selection and
    // 98 for bypass_master.
    EXPECT_EQ (KVP.bandGuardValue[7], 96);
    EXPECT_EQ (KVP.numChannels + 1, KVPStruct::stackSize);
}

TEST_F (ProductParameters, EveryIndexHoldsItsParameter)
{
    // The caller owns the set that create() returns.
    std::unique_ptr<ParamManager> set (SorvaneParameters::create());
    // The expected descriptor of one parameter. The bounds are logical values, and flags is
    // compared as a whole mask, so an extra bit fails as well as a missing one.
    struct Row
    {
        int index;
        const char *internal, *display, *type, *label;
        double min, max;
        unsigned flags;
    };
    // Names count points from 1 while the vectors count from 0: bandDepthFreq[2] must be called
    // bandDepthFreq_3.
    const Row rows[] = {
        { KVP.active, "active", "Active", "BooleanParameter", "", 0, 1, 0x110 },
        { KVP.depth, "depth", "Depth", "Parameter", "", 0, 10, 0x10 },
        { KVP.bands, "bands", "Bands/Octave", "Parameter", "", 2, 36, 0 },
        { KVP.guard, "guard", "Guard Band", "Parameter", "dB", 0, 12, 0x10 },
        { KVP.retilt, "retilt", "ReTilt", "Parameter", "%", 0, 100, 0 },
        { KVP.retilt_active, "retilt_active", "ReTilt Active", "BooleanParameter", "", 0, 1, 0 },
        { KVP.timing, "timing", "Timing", "Parameter", "ms", 50, 1000, 0x10 },
        { KVP.output, "output", "Output", "Parameter", "dB", -6, 6, 0 },
        { KVP.delta, "delta", "Delta", "BooleanParameter", "", 0, 1, 0x110 },
        { KVP.sidechain, "sidechain", "Sidechain", "BooleanParameter", "", 0, 1, 0x110 },
        { KVP.ch_mode, "ch_mode", "Ch Mode", "DiscreteParameter", "", 0, 1, 0x4 },
        { KVP.ch_link_lr, "ch_link_lr", "Link L/R", "Parameter", "%", 0, 100, 0 },
        { KVP.ch_weight_ms, "ch_weight_ms", "Weight M/S", "Parameter", "%", -100, 100, 0 },
        { KVP.curve_selection, "curve_selection", "Curve Selection", "DiscreteParameter", "", 0, 2, 0x104 },
        { KVP.bypass_master, "bypass_master", "Bypass Master", "BooleanParameter", "", 0, 1, 0x1110 },
        { KVP.bandDepthActive[2], "bandDepthActive_3", "Depth Active 3", "BooleanParameter", "", 0, 1, 0 },
        { KVP.bandDepthFreq[2], "bandDepthFreq_3", "Depth Frequency 3", "FrequencyParameter", "Hz", 20, 20000, 0 },
        { KVP.bandDepthValue[11], "bandDepthValue_12", "Depth Value 12", "Parameter", "", 0, 10, 0 },
        { KVP.bandTimingValue[7], "bandTimingValue_8", "Timing Value 8", "Parameter", "ms", 50, 1000, 0 },
        { KVP.bandGuardFreq[0], "bandGuardFreq_1", "Guard Frequency 1", "FrequencyParameter", "Hz", 20, 20000, 0 },
        { KVP.bandGuardValue[7], "bandGuardValue_8", "Guard Value 8", "Parameter", "dB", 0, 12, 0 },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.internal);
        const auto* p = (*set)[row.index];
        // Stops the test here, because the next lines dereference the pointer.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getInternalName(), row.internal);
        EXPECT_EQ (p->getName(), row.display);
        EXPECT_EQ (p->getTypeName(), row.type);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getMinValue(), row.min);
        EXPECT_EQ (p->getMaxValue(), row.max);
        EXPECT_EQ (p->getFlags(), row.flags);
    }
    // The rows above are a sample; this loop makes sure that no index in the whole range was left
    // without a parameter.
    for (int i = 0; i < KVP.numParameters; ++i)
        EXPECT_NE ((*set)[i], nullptr) << i;
    EXPECT_TRUE (set->isCommitted());
}

TEST_F (ProductParameters, KnobsAndTexts)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();

    // The knob curves are not linear. For bands, from 2 to 36, a linear middle would be 19 and not
    // 12; for timing, from 50 to 1000, a linear 0.1 would be 145 and not 100.
    EXPECT_NEAR (set[KVP.bandTimingValue[0]]->normalizedToLogical (0.5f), 500.0, 1e-3);
    EXPECT_NEAR (set[KVP.bands]->normalizedToLogical (0.5f), 12.0, 1e-6);
    EXPECT_NEAR (set[KVP.timing]->normalizedToLogical (0.1f), 100.0, 1e-4);
    EXPECT_EQ (set[KVP.ch_weight_ms]->logicalToText (-100), "Side only");
    EXPECT_EQ (set[KVP.ch_weight_ms]->logicalToText (100), "Mid only");
    EXPECT_EQ (set[KVP.ch_mode]->logicalToText (1), "M/S");
    EXPECT_EQ (set[KVP.curve_selection]->logicalToText (2), "Guard");

    // Compared as text, so the number format counts too: whole numbers here, one decimal for
    // bands.
    EXPECT_EQ (set[KVP.bandDepthFreq[0]]->getSnapValues(), "20,30,50,70,100,200,300,500,700,1000,2000,3000,5000,7000,10000,20000");
    EXPECT_EQ (set[KVP.bandTimingValue[3]]->getSnapValues(), "50,100,150,250,375,500,625,750,875,1000");
    EXPECT_EQ (set[KVP.bands]->getSnapValues(), "2.0,3.0,6.0,12.0,18.0,24.0,36.0");
    EXPECT_EQ (set[KVP.output]->getSnapValueArray().size(), 27);
    EXPECT_FALSE (set[KVP.bandDepthValue[0]]->getSnapValues().isEmpty()) << "automatic snap values";
}

TEST_F (ProductParameters, FactoryPresetsAndDefaults)
{
    auto manager = SorvaneParameters::createManager();
    auto& set = manager->getParamManager();

    const char* names[] = { "Default", "Balancer", "Double S", "Triple S", "Double Notch" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (set.getPresetName (i), names[i]);
    // Slots from 5 on belong to the user. An unused one already has a name, so emptiness has to be
    // asked for separately.
    EXPECT_EQ (set.getPresetName (5), "USER001");
    EXPECT_TRUE (set.isEmptyUserPreset (5));
    // Both notices are already raised on a fresh manager, before anything was selected.
    EXPECT_TRUE (set.isCurrentPresetChanged (false));
    EXPECT_TRUE (set.isPresetListChanged (false));

    EXPECT_EQ (set[KVP.depth]->getDefaultValue(), 0.0);
    EXPECT_EQ (set[KVP.guard]->getDefaultValue(), 3.0);
    // A new manager starts at the default value, 3.0 for guard, and not at the original default,
    // which is 0.0 below.
    EXPECT_EQ (set[KVP.guard]->getLogicalValue(), 3.0);
    EXPECT_EQ (set[KVP.bandDepthFreq[0]]->getDefaultValue(), 2900.0);
    EXPECT_EQ (set[KVP.bandDepthFreq[8]]->getDefaultValue(), 12000.0) << "not listed by the presets";
    EXPECT_EQ (set[KVP.guard]->getOriginalDefault(), 0.0);

    for (int i = 0; i < 5; ++i)
    {
        const auto& preset = set.getPreset (i);
        // Balancer, preset 1, is the one factory preset with 3 bands per octave.
        EXPECT_EQ (preset.valueAt (KVP.bands), i == 1 ? 3.0 : 12.0) << names[i];
        EXPECT_EQ (preset.valueAt (KVP.active), 1.0);
        EXPECT_EQ (preset.valueAt (KVP.bandDepthFreq[11]), 20000.0);
        EXPECT_TRUE (preset.stored);
    }
    // An exact comparison: 5.2 has no exact binary form, so a value rounded through float on its
    // way would fail.
    EXPECT_EQ (set.getPreset (2).valueAt (KVP.guard), 5.2);
    EXPECT_EQ (set.getPreset (3).valueAt (KVP.bandTimingValue[7]), 239.0);
    EXPECT_EQ (set.getPreset (4).valueAt (KVP.bandDepthFreq[2]), 74.0);

    // Kept parameters stay when a preset is selected.
    set[KVP.delta]->setValueText ("On");
    // The presets store active as 1.0, so Off is the setting that would show if the selection
    // overwrote it.
    set[KVP.active]->setValueText ("Off");
    manager->selectPresetFromUI (4);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE (set[KVP.bandDepthActive[static_cast<size_t> (k)]]->getValueBool()) << k;
    EXPECT_TRUE (set[KVP.delta]->getValueBool());
    EXPECT_FALSE (set[KVP.active]->getValueBool());
    // Shows that the preset really was applied; otherwise a selection that did nothing would
    // satisfy the two checks on kept parameters.
    EXPECT_EQ (set[KVP.depth]->getValue(), 5.0);
}

TEST (EmbeddedResources, PresetsByNameAndConstant)
{
    // Starts at -1 so that the call has to write the size itself.
    int size = -1;
    const char* data = BinaryData::getNamedResource ("presets_xml", size);
    EXPECT_EQ (data, BinaryData::presets_xml);
    EXPECT_EQ (size, BinaryData::presets_xmlSize);
    // The terminator lies just past the reported size, so the data can also be read as a C string.
    EXPECT_EQ (data[size], '\0');
    // Resources are looked up by identifier and not by file name. A failed lookup also resets
    // size, which still held the length of the data.
    EXPECT_EQ (BinaryData::getNamedResource ("presets.xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("presets_xml"), "presets.xml");
}
