// The Nest step's candidates, the choice of the best record and the passes
// sheet after sheet.
#include "nesting/nest_stickers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/sticker_masks.h"

namespace ops {
namespace {

using test::shapes_of;

// Checks nesting in three layers: nest_stickers lists the combinations of strategy, sheet
// direction and allowed variants to try, reduce_stickers picks one record out of a list, and
// nest_sheets checks the settings and then fills sheet after sheet until nothing is left to place.
// The tests start from the settings built here, a 20 x 30 point sheet at one pixel per point, so a
// mask character is one point and areas can be counted by hand. Each test changes its own copy of
// the settings, and the masks decide how many sheets come out.
NestValues letter() {
  NestValues v;
  v.paper_width = 20;
  v.paper_height = 30;
  v.pixels_per_point = 1.0;
  return v;
}

// The number of candidates is a product: five strategies, times two sheet directions (one on a
// roll), times one or two sets of allowed variants. Two rotations on sheets give 5 x 2 x 2 = 20,
// and three on a roll give 5 x 1 x 2 = 10.
TEST(NestStickers, CandidateLists) {
  StickerShapes shapes;
  // The same page gets a drawing at angle 0 and one at angle 45, each adding four variants, one
  // per quarter turn. The variants are read only after finish().
  shapes.add_profiles(0, 0, outline_profiles(test::mask_of({"#..", "###"})));
  shapes.add_profiles(0, 45, outline_profiles(test::mask_of({"##", "##"})));
  shapes.finish();
  struct Case {
    std::optional<std::uint32_t> rotations;
    MediaFormat media;
    std::size_t count;
  };
  const Case cases[] = {{std::nullopt, MediaFormat::Sheets, 10},
                        {4, MediaFormat::Sheets, 10},
                        {2, MediaFormat::Sheets, 20},
                        {0, MediaFormat::Sheets, 20},
                        {8, MediaFormat::Sheets, 20},
                        {std::nullopt, MediaFormat::Roll, 5},
                        {3, MediaFormat::Roll, 10}};
  for (const Case& c : cases) {
    // 99 only labels the cases with no rotations set; it is never used as a setting.
    SCOPED_TRACE(c.rotations.value_or(99));
    NestValues v = letter();
    v.rotations = c.rotations;
    v.media_format = c.media;
    const auto candidates = nest_stickers(shapes.variants, v);
    ASSERT_EQ(candidates.size(), c.count);
    EXPECT_EQ(candidates[0].strategy, 2);
    if (c.media == MediaFormat::Roll) {
      // A roll is only tried unturned, which halves its count against sheets.
      for (const auto& cand : candidates) EXPECT_FALSE(cand.sheet_turned);
    }
  }

  NestValues two = letter();
  two.rotations = 2;
  const auto by_turn = nest_stickers(shapes.variants, two);
  // Strategy 2 first: the turn-0 set unturned and turned, then the turn-90
  // set; a sticker is either always unturned or always turned on a sheet.
  EXPECT_FALSE(by_turn[0].sheet_turned);
  EXPECT_TRUE(by_turn[1].sheet_turned);
  for (std::uint64_t i : by_turn[0].allowed) EXPECT_EQ(shapes.variants[i].turn, 0);
  for (std::uint64_t i : by_turn[2].allowed) EXPECT_EQ(shapes.variants[i].turn, 90);
  std::vector<std::uint8_t> strategies;
  // With two variant sets and two sheet directions each strategy covers four neighbouring
  // candidates, so a step of four reads every strategy once, in the order tried.
  for (std::size_t i = 0; i < by_turn.size(); i += 4) strategies.push_back(by_turn[i].strategy);
  EXPECT_EQ(strategies, (std::vector<std::uint8_t>{2, 4, 0, 3, 1}));

  NestValues eight = letter();
  eight.rotations = 8;
  const auto upright = nest_stickers(shapes.variants, eight);
  // Eight rotations allow both angles with all four quarter turns: 2 x 4 = 8 variants.
  EXPECT_EQ(upright[0].allowed.size(), 8U);
  // The second ten repeat the strategies of the first ten but allow only the four variants at
  // angle 0. Mixed angles and upright-only stickers are thus both tried.
  for (std::size_t i = 10; i < 20; ++i) {
    EXPECT_EQ(upright[i].strategy, upright[i - 10].strategy);
    ASSERT_EQ(upright[i].allowed.size(), 4U);
    for (std::uint64_t v : upright[i].allowed) EXPECT_EQ(shapes.variants[v].angle, 0);
  }
}

// Placed area decides first, then the larger lowest_placement, which leaves more unused height
// below the nest. On a full tie the last record wins, so the order of the list is part of the
// result.
TEST(NestStickers, ReduceKeepsTheMostAreaThenTheHighestLowest) {
  const auto record = [](std::uint64_t area, std::int32_t lowest, std::uint32_t tag) {
    NestRecord r;
    r.placed_area = area;
    r.lowest_placement = lowest;
    // The tag is stored as the x of the record's only placement, so the winner can be told apart
    // even when area and lowest placement are equal.
    r.placements.push_back({0, tag, lowest, 0});
    return r;
  };
  struct Case {
    const char* name;
    std::vector<NestRecord> records;
    std::uint32_t winner;
  };
  const Case cases[] = {
      {"more area", {record(5, 9, 0), record(6, 0, 1), record(4, 20, 2)}, 1},
      {"equal area, higher lowest", {record(5, 3, 0), record(5, 7, 1), record(5, 2, 2)}, 1},
      {"full tie: the later", {record(5, 3, 0), record(5, 3, 1), record(5, 3, 2)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto best = reduce_stickers(c.records);
    ASSERT_TRUE(best.has_value());
    // The result has two levels: the outer one fails on bad input, the inner one is empty when no
    // record placed a sticker.
    ASSERT_TRUE(best->has_value());
    EXPECT_EQ((**best).placements[0].x, c.winner);
  }
  // Records without placements are a valid answer with no winner, unlike the list without records
  // below, which is an error.
  auto none = reduce_stickers({NestRecord{}, NestRecord{}});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto empty = reduce_stickers({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().render(), "Empty list of nests passed to reduce_stickers()");
}

TEST(NestStickers, SettingsRefusedBeforeNesting) {
  const StickerShapes dot = shapes_of({{"#"}});
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each works
    // only on the settings passed to it.
    void (*change)(NestValues&);
    const StickerShapes* shapes;
    std::string message;
  };
  const StickerShapes blank = shapes_of({{".."}, {"."}});
  // Each case breaks one thing and keeps the rest acceptable, so the message does not depend on
  // the order of the checks. The endless roll gets a width of 50 for that reason. Margins of 15
  // and 5 use up all 20 points, and 20 points at 1e12 pixels per point give the 20000000000000 in
  // the message.
  const Case cases[] = {
      {"zero pixelsPerPoint", [](NestValues& v) { v.pixels_per_point = 0; }, &dot,
       "pixelsPerPoint is 0; nesting needs a positive, finite number of pixels per point"},
      {"infinite pixelsPerPoint",
       [](NestValues& v) { v.pixels_per_point = std::numeric_limits<double>::infinity(); }, &dot,
       "pixelsPerPoint is inf; nesting needs a positive, finite number of pixels per point"},
      {"NaN pixelsPerPoint", [](NestValues& v) { v.pixels_per_point = std::nan(""); }, &dot,
       "pixelsPerPoint is NaN; nesting needs a positive, finite number of pixels per point"},
      {"margins eat the width", [](NestValues& v) { v.left_margin = 15, v.right_margin = 5; }, &dot,
       "The usable width of the sheet is 0 pixels at pixelsPerPoint 1; nesting needs 1 to "
       "32767 pixels"},
      {"huge pixelsPerPoint", [](NestValues& v) { v.pixels_per_point = 1e12; }, &dot,
       "The usable width of the sheet is 20000000000000 pixels at pixelsPerPoint "
       "1000000000000; nesting needs 1 to 32767 pixels"},
      {"roll of width 0",
       [](NestValues& v) {
         // Counting one copy keeps this case clear of the fillSheet refusal, so only the width,
         // still 0, is wrong.
         v.media_format = MediaFormat::Roll, v.repeat = NestRepeat::CopyCount, v.copy_count = 1;
       },
       &dot,
       "The usable width of the sheet is 0 pixels at pixelsPerPoint 1; nesting needs 1 to 32767 "
       "pixels"},
      {"endless roll", [](NestValues& v) { v.media_format = MediaFormat::Roll, v.roll_width = 50; },
       &dot,
       "A roll cannot be nested with \"repeat\": \"fillSheet\": an endless roll is never full. Use "
       "\"repeat\": \"copyCount\" with a \"copyCount\"."},
      {"copyCount 0", [](NestValues& v) { v.repeat = NestRepeat::CopyCount; }, &dot,
       "\"copyCount\" is 0: nothing to nest; give the number of copies of every page"},
      {"too many copies",
       [](NestValues& v) { v.repeat = NestRepeat::CopyCount, v.copy_count = 1000001; }, &dot,
       "\"copyCount\" 1000001 for 1 pages is more than 1000000 stickers"},
      {"all blank", [](NestValues&) {}, &blank,
       "Every page to nest is blank: no page has a visible sticker shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NestValues v = letter();
    c.change(v);
    auto result = nest_sheets(*c.shapes, v, 1);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().render(), c.message);
  }
}

TEST(NestStickers, FillSheetGivesOneSheetPerPage) {
  const StickerShapes shapes = shapes_of({{"##", "##"}, {"."}, {"#.", "##"}, {"###"}});
  auto nests = nest_sheets(shapes, letter(), 4);
  ASSERT_TRUE(nests.has_value()) << nests.error().render();
  ASSERT_EQ(nests->size(), 3U);  // the blank page is skipped
  // The page expected on each sheet, in order; a sheet filled with one page never mixes in
  // another.
  const std::uint64_t pages[] = {0, 2, 3};
  for (std::size_t s = 0; s < 3; ++s) {
    for (const Placement& p : (*nests)[s].placements) {
      EXPECT_EQ(shapes.variants[p.variant].page, pages[s]);
    }
  }
  // 20 x 30 points hold 150 squares of 2 x 2.
  EXPECT_EQ((*nests)[0].placed_area, 600U);
}

TEST(NestStickers, CopyCountPlacesEveryCopyAndNoMore) {
  const StickerShapes shapes = shapes_of({{"####", "####", "####"}, {"###"}, {"."}});
  NestValues v = letter();
  // Five copies of 12 pixels and five of 3 make 75 pixels, more than the 9 x 7 = 63 of one sheet,
  // so the copies must carry over to a second.
  v.paper_width = 9;
  v.paper_height = 7;
  v.repeat = NestRepeat::CopyCount;
  v.copy_count = 5;
  auto nests = nest_sheets(shapes, v, 3);
  ASSERT_TRUE(nests.has_value()) << nests.error().render();
  std::vector<std::uint64_t> placed(3, 0);
  for (const NestRecord& r : *nests) {
    for (const Placement& p : r.placements) ++placed[shapes.variants[p.variant].page];
  }
  // The blank page gets no placement although five copies were asked for, and it does not keep the
  // passes from ending.
  EXPECT_EQ(placed, (std::vector<std::uint64_t>{5, 5, 0}));
  EXPECT_GT(nests->size(), 1U);
}

TEST(NestStickers, SheetsStopAtTheCap) {
  // One sticker fills a sheet, so every copy takes a sheet of its own:
  // 10,000 copies are nested, one more is refused.
  const StickerShapes shapes = shapes_of({{"##", "##"}});
  NestValues v = letter();
  v.paper_width = 2;
  v.paper_height = 2;
  v.repeat = NestRepeat::CopyCount;
  v.copy_count = kMaxNestSheets;
  auto all = nest_sheets(shapes, v, 1);
  ASSERT_TRUE(all.has_value()) << all.error().render();
  EXPECT_EQ(all->size(), kMaxNestSheets);
  // 10,001 copies are far below the limit of 1,000,000 stickers, so it is the sheet cap that
  // refuses them. The whole result is then an error, not the first 10,000 sheets.
  v.copy_count = kMaxNestSheets + 1;
  auto refused = nest_sheets(shapes, v, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "Nesting stopped after 10000 sheets with copies still to place");
}

TEST(NestStickers, SameSheetsForAnyThreadCount) {
  std::vector<std::vector<std::string_view>> pages{{"#...", "##..", "####"},
                                                   {".##.", "####", ".##."},
                                                   {"#", "#", "#", "#", "#"},
                                                   {"##.", ".##"}};
  const StickerShapes shapes = shapes_of(pages);
  NestValues v = letter();
  v.repeat = NestRepeat::CopyCount;
  // The four shapes cover 7 + 8 + 5 + 4 = 24 pixels, so 40 copies need 960 against 600 on a sheet.
  // The comparison therefore spans several passes, each starting from the copies the one before
  // left.
  v.copy_count = 40;
  v.padding = 0.5;
  auto one = nest_sheets(shapes, v, 1);
  ASSERT_TRUE(one.has_value()) << one.error().render();
  for (std::size_t threads : {std::size_t{2}, std::size_t{8}, std::size_t{32}}) {
    auto many = nest_sheets(shapes, v, threads);
    ASSERT_TRUE(many.has_value());
    // The lists are compared whole, order of sheets included, so a tie between records must not be
    // settled by which thread finishes first.
    EXPECT_EQ(*many, *one) << threads << " threads";
  }
}

}  // namespace
}  // namespace ops
