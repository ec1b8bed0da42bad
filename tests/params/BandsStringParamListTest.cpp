/*
 * Exercises the string parameter map by itself first, then the bands that travel through the same
 * map as text. A small manager with two static bands gains and loses further bands, either through
 * direct calls or through a map holding the count under "_Bands_" and values under names such as
 * "Band3_freq". Merging and overwriting are the two ways to load a map, and they treat absent
 * names and lower counts differently. Every test builds its own list or manager, so no state
 * passes between them.
 */
#include "params/FrequencyParameter.h"
#include "params/ParamManager.h"

#include <gtest/gtest.h>

namespace
{
// A set with a registered band parameter: member 0 ("freq") with static copies
// at list indices 1 and 2 (bands 0 and 1), beside a plain parameter at 0.
class BandManager : public ParamManager
{
public:
    BandManager() : ParamManager (3, 3, 1)
    {
        addParameter (0, new Parameter ("gain", "Gain", "dB", -12.0, 12.0, 0.0, 1, "", 0));
        addParameter (1, new FrequencyParameter ("Band1_freq", "Band 1 Freq", 20.0, 20000.0, 100.0, 0, "", 0));
        addParameter (2, new FrequencyParameter ("Band2_freq", "Band 2 Freq", 20.0, 20000.0, 200.0, 0, "", 0));
        // The three frequency defaults differ (100, 200 and 1000), so a new band that reads 1000
        // must have taken its value from this base and not from a static band.
        registerBandsParameter (0, new Param (new FrequencyParameter ("freq", "Freq", 20.0, 20000.0, 1000.0, 0, "", 0), 0, { 1, 2 }));
        commit();
    }
};
} // namespace

TEST (StringParams, EmptyMapsWithNothingRegistered)
{
    BandsStringParamList list;
    EXPECT_EQ (list.getNumBands(), 0);
    EXPECT_TRUE (list.getStringParameters().empty());
    EXPECT_TRUE (list.getBandParamsAsStrings (false).empty());
    // Asking for five bands yields no names at all, not even "_Bands_", because no band parameter
    // is registered.
    EXPECT_TRUE (list.getBandParamsNamesAsStrings (5).empty());

    list.setStringParameters ({ { "_Bands_", "3" }, { "title", "x" } });
    EXPECT_EQ (list.getNumBands(), 0);
    EXPECT_EQ (list.getStringParameter ("_Bands_"), "3") << "stored as a plain value";
    EXPECT_EQ (list.getStringParameter ("unknown"), "");
}

TEST (StringParams, MergeKeepsAbsentNamesOverwriteDropsThem)
{
    BandsStringParamList list;
    list.setStringParameters ({ { "a", "1" }, { "b", "2" } });
    list.setStringParameters ({ { "b", "3" } });
    EXPECT_EQ (list.getStringParameters(), (StringParamMap { { "a", "1" }, { "b", "3" } }));

    list.overwriteStringParameters ({ { "c", "4" } });
    EXPECT_EQ (list.getStringParameters(), (StringParamMap { { "c", "4" } }));
}

TEST (StringParams, LinkedParameterIsToldOfRealChangesOnly)
{
    BandsStringParamList list;
    Parameter linked ("l", "", "", 0, 1, 0, 0, "", 0);
    list.linkParameter ("title", &linked);
    list.setStringParameters ({ { "title", "" } });
    EXPECT_EQ (linked.getChangedBits(), 0u) << "a missing name counts as empty";
    list.setStringParameters ({ { "title", "Song" } });
    // The first real change raises all sixteen low bits at once, so the check above also relies on
    // a new parameter starting with none raised.
    EXPECT_EQ (linked.getChangedBits(), 0xffffu);
    EXPECT_EQ (list.getStringParameter ("title"), "Song");
}

TEST (StringParams, CommitRecordsRegisteredNamesAndFactoryDefaults)
{
    struct Set : ParamManager
    {
        Set() : ParamManager (1, 2, 1)
        {
            addParameter (0, new Parameter ("x", "", "", 0, 1, 0, 0, "", 0));
            // Set before commit(), which makes "Init" the factory default and puts it in the
            // presets. The later write of "Changed" must reach neither.
            setStringParameters ({ { "title", "Init" } });
            commit();
        }
    } set;
    set.setStringParameters ({ { "title", "Changed" } });
    EXPECT_EQ (set.getFactoryDefaultsStringParameters(), (StringParamMap { { "title", "Init" } }));
    EXPECT_EQ (set.getRegisteredStringParameters (0), (StringParamNames { "title" }));
    EXPECT_EQ (set.getPreset (1).stringParameters, (StringParamMap { { "title", "Init" } }));
    EXPECT_TRUE (set.isChangedByUser()) << "string parameters count as a change";
}

TEST (BandParams, DynamicBandCopiesAndAddresses)
{
    BandManager m;
    EXPECT_EQ (m.getNumBands(), 2);
    m.addDynamicBand();
    EXPECT_EQ (m.getNumBands(), 3);

    // Band b, member 0: 10000 + 100 × b.
    EXPECT_EQ (m[10000], m[1]);
    EXPECT_EQ (m[10100], m[2]);
    // Addresses count bands from zero and names from one: 10000 + 100 × 2 = 10200 is the band
    // named "Band3_freq".
    auto* dynamic = m[10200];
    // A failed lookup returns the shared fake parameter, so a null check would not notice it;
    // compare with its address instead.
    ASSERT_NE (dynamic, &ParamList::fake_parameter);
    EXPECT_EQ (dynamic->getInternalName(), "Band3_freq");
    EXPECT_EQ (dynamic->getName(), "Band 3 Freq");
    EXPECT_EQ (dynamic->getTypeName(), "FrequencyParameter");
    EXPECT_NE (dynamic->getFlags() & ParamFlag::DynamicBandCopy, 0u);
    EXPECT_EQ (m[10300], &ParamList::fake_parameter) << "beyond the current count";
    EXPECT_EQ (m[10001], &ParamList::fake_parameter) << "unregistered member";

    int resolved = 0;
    EXPECT_TRUE (m.isParamVisibleToHost (10100, resolved));
    // Address 10100 is band 1, whose static copy sits at list index 2.
    EXPECT_EQ (resolved, 2);
    EXPECT_FALSE (m.isParamVisibleToHost (10200, resolved));

    EXPECT_EQ (m.getStringParameters().at ("_Bands_"), "3");
    EXPECT_EQ (m.getStringParameters().at ("Band3_freq"), "1000");
    EXPECT_EQ (m.getFactoryDefaultsStringParameters().at ("_Bands_"), "2");
    // Names start at band 3 because the two static bands are not listed, and they follow the
    // requested count of 4 although only three bands exist now.
    EXPECT_EQ (m.getBandParamsNamesAsStrings (4), (StringParamNames { "_Bands_", "Band3_freq", "Band4_freq" }));
}

TEST (BandParams, RemovedCopyIsReusedResetToBase)
{
    BandManager m;
    m.addDynamicBand();
    auto* first = m[10200];
    first->setValueText ("5000");
    m.removeLastBand();
    EXPECT_EQ (m.getNumBands(), 2);
    m.addDynamicBand();
    // The same object comes back, so the 5000 written before the removal has to be replaced by the
    // base default.
    EXPECT_EQ (m[10200], first);
    EXPECT_EQ (first->getValueText(), "1000");
    EXPECT_EQ (first->getInternalName(), "Band3_freq");
}

TEST (BandParams, BandAttributeDrivesBandCount)
{
    BandManager m;
    m.addDynamicBand();
    m.addDynamicBand();
    EXPECT_EQ (m.getNumBands(), 4);

    m.setStringParameters ({ { "_Bands_", "3" } });
    EXPECT_EQ (m.getNumBands(), 3);
    m.setStringParameters ({ { "_Bands_", "2" } });
    EXPECT_EQ (m.getNumBands(), 3) << "a count at or below the static count removes nothing";
    m.setStringParameters ({ { "_Bands_", "1" } });
    EXPECT_EQ (m.getNumBands(), 3);

    // The value for band 4 arrives together with the count that creates the band, so the count
    // must take effect before 3000 can be stored.
    m.setStringParameters ({ { "_Bands_", "4" }, { "Band4_freq", "3000" }, { "title", "t" } });
    EXPECT_EQ (m.getNumBands(), 4);
    EXPECT_EQ (m[10300]->getValueText(), "3000");
    EXPECT_EQ (m.getStringParameter ("title"), "t");
    EXPECT_EQ (m.getStringParameter ("Band4_freq"), "") << "band entries are consumed";

    m.overwriteStringParameters ({ { "_Bands_", "3" }, { "Band3_freq", "400" } });
    EXPECT_EQ (m.getNumBands(), 3);
    EXPECT_EQ (m[10200]->getValueText(), "400");
    EXPECT_EQ (m.getStringParameter ("title"), "") << "overwrite drops absent names";

    // With no "_Bands_" entry an overwrite falls back to the two static bands, whereas merging a
    // count of 2 above left three in place.
    m.overwriteStringParameters ({});
    EXPECT_EQ (m.getNumBands(), 2);
}

TEST (BandParams, HostileBandCountIsBounded)
{
    BandManager m;
    m.setStringParameters ({ { "_Bands_", "100000000" } });
    EXPECT_EQ (m.getNumBands(), BandsParamList::maxBands);
    // This is the largest signed 32-bit value, so even adding one to it before limiting it would
    // overflow.
    m.overwriteStringParameters ({ { "_Bands_", "2147483647" } });
    EXPECT_EQ (m.getNumBands(), BandsParamList::maxBands);
}

TEST (BandParams, PresetsAndStatesCarryBands)
{
    BandManager m;
    m.addDynamicBand();
    m[10200]->setValueText ("700");
    m.copyAB(); // B holds three bands
    // Shrinking the current side after the copy shows that B keeps its own count; switching to it
    // must bring the third band back before 700 can be restored.
    m.removeLastBand();
    m.setAB (true);
    EXPECT_EQ (m.getNumBands(), 3);
    EXPECT_EQ (m[10200]->getValueText(), "700");
}

TEST (BandParams, BaseBandSettingsReachTheBase)
{
    BandManager m;
    m.setBaseBandParamSnapValues (0, "100,1000");
    m.setBaseBandParamNewVisualRange (0, 50.0, 5000.0, 1000.0, 0);
    m.setBaseBandParamSnapValues (7, "1,2"); // unregistered: nothing
    m.addDynamicBand();
    // The ends 20 and 20000 join the two given values; they come from the real range, not from the
    // visual range of 50 to 5000.
    EXPECT_EQ (m[10200]->getSnapValues(), "20,100,1000,20000");
    EXPECT_EQ (m[10200]->getVisualMin(), 50.0);
}
