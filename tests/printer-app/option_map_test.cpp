// The printer application's option mapping in process: a job's request
// (as PAPPL and the job's attributes give it) in, the configuration tool's
// option/value pairs or a clear error out, for the sample model as the
// application reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model_catalog.h"
#include "option_map.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one loads the sample model afresh and no
// change to it carries over. A failed load is fatal in SetUp and keeps the test body from running.
class OptionMap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LoadModel("sample", std::string(QV_SOURCE_DIR) + "/model/sample", m_model, error)) << error;
  }
  // A request for A4 with margins, the printer's defaults otherwise.
  static JobRequest A4Request() {
    JobRequest request;
    std::strcpy(request.media.size_name, "iso_a4_210x297mm");
    // PAPPL gives margins in hundredths of a millimetre, so 300 is 3 mm. They must not all be zero
    // here, because that selects the borderless size.
    request.media.left_margin = request.media.right_margin = 300;
    request.media.top_margin = request.media.bottom_margin = 300;
    return request;
  }
  ModelInfo m_model;
};

TEST_F(OptionMap, DefaultRequestGivesEveryStandardSetting) {
  std::vector<std::string> pairs;
  std::string error;
  ASSERT_TRUE(BuildToolPairs(m_model, A4Request(), pairs, error)) << error;
  // The whole list is compared, so order and number count too. The request names no media source,
  // media type or vendor option, and none of them appears among the pairs.
  const std::vector<std::string> expected = {"-pt",  "A4",      "-reso", "Normal",  "-corm",
                                             "Auto", "-duplex", "None",  "-copies", "1"};
  EXPECT_EQ(pairs, expected);
}

// Each IPP value of the request becomes its model value.
TEST_F(OptionMap, RequestValuesBecomeModelValues) {
  struct Case {
    const char* pszName;
    // Applied to a fresh A4Request for every case, so a case states only what differs from the
    // default and cannot affect the next one.
    std::function<void(JobRequest&)> change;
    std::pair<std::string, std::string> pair;  // must be among the pairs
  };
  // The size name alone does not settle the paper: the first case keeps iso_a4_210x297mm and still
  // gets another model size through its margins. The om_ and custom_ names of the same dimensions
  // must both lead to 210x270mm.
  const Case cases[] = {
      {"zero margins: the borderless size",
       [](JobRequest& r) {
         r.media.left_margin = r.media.right_margin = r.media.top_margin = r.media.bottom_margin = 0;
       },
       {"-pt", "QvA4_B"}},
      {"a size of the model's own",
       [](JobRequest& r) { std::strcpy(r.media.size_name, "om_210x270mm_209.9x269.88mm"); },
       {"-pt", "210x270mm"}},
      {"a size of the model's own by its earlier custom name",
       [](JobRequest& r) { std::strcpy(r.media.size_name, "custom_210x270mm_209.9x269.88mm"); },
       {"-pt", "210x270mm"}},
      {"media-source", [](JobRequest& r) { std::strcpy(r.media.source, "by-pass-tray"); }, {"-inslot", "MPTray"}},
      {"media-source by a model name",
       [](JobRequest& r) { std::strcpy(r.media.source, "tray-2"); },
       {"-inslot", "Tray2"}},
      {"media-type", [](JobRequest& r) { std::strcpy(r.media.type, "photographic-glossy"); }, {"-md", "Glossy"}},
      {"media-type bond", [](JobRequest& r) { std::strcpy(r.media.type, "bond"); }, {"-md", "BOND"}},
      {"media-type without a PWG keyword",
       [](JobRequest& r) { std::strcpy(r.media.type, "ij-hagaki-com"); },
       {"-md", "IJHagakiCom"}},
      {"print-quality high", [](JobRequest& r) { r.quality = IPP_QUALITY_HIGH; }, {"-reso", "Fine"}},
      {"print-quality draft", [](JobRequest& r) { r.quality = IPP_QUALITY_DRAFT; }, {"-reso", "Draft"}},
      {"color", [](JobRequest& r) { r.colorMode = PAPPL_COLOR_MODE_COLOR; }, {"-corm", "FullColor"}},
      {"a gray mode is monochrome",
       [](JobRequest& r) { r.colorMode = PAPPL_COLOR_MODE_PROCESS_MONOCHROME; },
       {"-corm", "Mono"}},
      {"two-sided long edge",
       [](JobRequest& r) { r.sides = PAPPL_SIDES_TWO_SIDED_LONG_EDGE; },
       {"-duplex", "DuplexNoTumble"}},
      {"two-sided short edge",
       [](JobRequest& r) { r.sides = PAPPL_SIDES_TWO_SIDED_SHORT_EDGE; },
       {"-duplex", "DuplexTumble"}},
      {"copies stay one: the application makes them", [](JobRequest& r) { r.nCopies = 5; }, {"-copies", "1"}},
      {"vendor keyword",
       [](JobRequest& r) {
         // Vendor options travel as attribute name and text value. Both are translated:
         // color-matching becomes the option -cm, and vivid becomes the model's Vivid.
         r.vendor = {{"color-matching", "vivid"}};
       },
       {"-cm", "Vivid"}},
      {"reverse order",
       [](JobRequest& r) {
         r.vendor = {{"reverse-order", "true"}};
       },
       {"-rev", "ON"}},
      {"vendor switch",
       [](JobRequest& r) {
         // A switch arrives as the boolean text true and leaves as ON. The tool's own spelling is
         // not accepted in a request, as the refusal cases show.
         r.vendor = {{"gray-printing", "true"}};
       },
       {"-gray", "ON"}},
      {"vendor range",
       [](JobRequest& r) {
         // A number within the range is passed on unchanged, its sign included.
         r.vendor = {{"brightness", "-50"}};
       },
       {"-brit", "-50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    JobRequest request = A4Request();
    c.change(request);
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(BuildToolPairs(m_model, request, pairs, error)) << error;
    // The search below reads pairs[k + 1], so an odd count would take it past the end. This check
    // has to be fatal.
    ASSERT_EQ(pairs.size() % 2, 0u);
    bool bFound = false;
    // Steps by two so that only option positions are compared with the option name, and the value
    // must directly follow its own option. Finding -duplex in one pair and the wanted value in
    // another does not count.
    for (size_t k = 0; k < pairs.size(); k += 2) bFound |= pairs[k] == c.pair.first && pairs[k + 1] == c.pair.second;
    EXPECT_TRUE(bFound) << c.pair.first << " " << c.pair.second << " not among the pairs";
  }
}

// A value the model does not have is refused, naming it.
TEST_F(OptionMap, ValuesTheModelLacksAreRefused) {
  struct Case {
    std::function<void(JobRequest&)> change;
    // Compared as a whole with the error text, so rewording a message in the mapping means
    // changing it here too.
    const char* pszError;
  };
  // Requests must use the IPP form of a value: tray-2 is accepted in the test above, but the
  // model's own Tray2 is refused here. Copies are checked against their range even though a
  // request for 5 still gives the tool 1. The quality 7 is cast because no enumerator has that
  // value.
  const Case cases[] = {
      {[](JobRequest& r) { std::strcpy(r.media.size_name, "na_ledger_11x17in_x"); },
       "the printer has no media na_ledger_11x17in_x"},
      {[](JobRequest& r) { std::strcpy(r.media.source, "tray-9"); }, "the printer has no media source tray-9"},
      {[](JobRequest& r) { std::strcpy(r.media.source, "Tray2"); }, "the printer has no media source Tray2"},
      {[](JobRequest& r) { std::strcpy(r.media.type, "transparency"); }, "the printer has no media type transparency"},
      {[](JobRequest& r) { r.quality = static_cast<ipp_quality_t>(7); }, "the printer has no print-quality 7"},
      {[](JobRequest& r) { r.nCopies = 1000; }, "copies 1000 is out of range"},
      {[](JobRequest& r) { r.nCopies = 0; }, "copies 0 is out of range"},
      {[](JobRequest& r) {
         r.vendor = {{"color-matching", "loud"}};
       },
       "unsupported value of color-matching: loud"},
      {[](JobRequest& r) {
         r.vendor = {{"gray-printing", "ON"}};
       },
       "unsupported value of gray-printing: ON"},
      {[](JobRequest& r) {
         // The upper end of the range is enforced as well: 51 is refused, while -50 passes in the
         // test above.
         r.vendor = {{"brightness", "51"}};
       },
       "unsupported value of brightness: 51"},
      {[](JobRequest& r) {
         // The entire text must be a number; leading digits followed by something else are not
         // enough.
         r.vendor = {{"brightness", "5x"}};
       },
       "unsupported value of brightness: 5x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszError);
    JobRequest request = A4Request();
    c.change(request);
    std::vector<std::string> pairs;
    std::string error;
    // Not fatal, so the message is still compared when a request is wrongly accepted. The pairs
    // are not looked at after a refusal.
    EXPECT_FALSE(BuildToolPairs(m_model, request, pairs, error));
    EXPECT_EQ(error, c.pszError);
  }
}

// The IPP forms of the model's values, both ways.
TEST_F(OptionMap, ModelValuesHaveTheirIppForms) {
  // The leading QV is dropped and each later capital starts a new word after a hyphen.
  EXPECT_EQ(VendorKeyword("QVLessPaperCurl"), "less-paper-curl");
  EXPECT_EQ(VendorKeyword("OFF"), "off");
  EXPECT_EQ(MediaSourceKeyword("MPTray"), "by-pass-tray");
  // A source without a keyword of its own comes back unchanged, not as an empty or failed result.
  EXPECT_EQ(MediaSourceKeyword("Tray9"), "Tray9");
  EXPECT_EQ(MediaTypeKeyword("Thicker"), "cardstock");
  // A run of capitals stays together up to the one that begins the next word, so IJHagakiCom
  // splits into ij, hagaki and com.
  EXPECT_EQ(MediaTypeKeyword("IJHagakiCom"), "ij-hagaki-com");
  EXPECT_EQ(MediaTypeKeyword("PostCard"), "post-card");
  EXPECT_EQ(QualityOf("Fine"), IPP_QUALITY_HIGH);
  // Zero marks a value with no IPP counterpart. It is free for this because the IPP qualities
  // start at 3.
  EXPECT_EQ(QualityOf("Best"), 0);
  EXPECT_EQ(ColorModeOf("Mono"), PAPPL_COLOR_MODE_MONOCHROME);
  EXPECT_EQ(SidesOf("DuplexTumble"), PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
  EXPECT_EQ(SidesOf("Tumble"), 0);
  EXPECT_EQ(ColorModeFromKeyword("bi-level"), PAPPL_COLOR_MODE_BI_LEVEL);
  EXPECT_EQ(ColorModeFromKeyword("sepia"), 0);
  // A null keyword is allowed and gives the same 0 as an unknown one.
  EXPECT_EQ(ColorModeFromKeyword(nullptr), 0);
  // The printer's vendor attributes are the table's vendor rows.
  std::vector<std::string> attributes;
  for (const VendorSetting& setting : m_model.vendor) attributes.push_back(setting.attribute);
  EXPECT_NE(std::find(attributes.begin(), attributes.end(), "skip-blank-pages"), attributes.end());
  // Sides have their own field in the request, so they must not show up as a vendor attribute as
  // well.
  EXPECT_EQ(std::find(attributes.begin(), attributes.end(), "sides"), attributes.end());
  // The exact count ties this test to the sample model: a vendor row added or removed there
  // changes it.
  EXPECT_EQ(attributes.size(), 12u);
}

}  // namespace
