#pragma once
// The enumerations of the step parameters. A value's number is its identity
// inside the program; its word is its only name in a steps file. The word
// tables below are the one place that pairs the two.

#include <array>
#include <cstdint>
#include <string_view>

#include "steps/json_fields.h"

namespace ops {

// Order of pages on imposed sheets.
enum class PageOrder : std::uint8_t { Sequential, Stack, StepAndRepeat };
template <>
struct EnumWords<PageOrder> {
  static constexpr std::array<std::string_view, 3> kWords{"sequential", "stack", "stepAndRepeat"};
};

// Direction in which creep is applied.
enum class CreepDir : std::uint8_t { Outward, Inward };
template <>
struct EnumWords<CreepDir> {
  static constexpr std::array<std::string_view, 2> kWords{"outward", "inward"};
};

// Arrangement of the cells on a sheet.
enum class ImposeLayout : std::uint8_t { Monkey, Grid, Saddle, Cards };
template <>
struct EnumWords<ImposeLayout> {
  static constexpr std::array<std::string_view, 4> kWords{"monkey", "grid", "saddle", "cards"};
};

// Order in which a row of cells is filled.
enum class PageDirection : std::uint8_t { LeftToRight, RightToLeft };
template <>
struct EnumWords<PageDirection> {
  static constexpr std::array<std::string_view, 2> kWords{"leftToRight", "rightToLeft"};
};

// Where the bleed of an imposed page comes from.
enum class Bleeds : std::uint8_t { NoBleeds, PullFromDoc, Fixed };
template <>
struct EnumWords<Bleeds> {
  static constexpr std::array<std::string_view, 3> kWords{"noBleeds", "pullFromDoc", "fixed"};
};

// Binding of an n-up book.
enum class Binding : std::uint8_t { Perfect, Saddle, Nested };
template <>
struct EnumWords<Binding> {
  static constexpr std::array<std::string_view, 3> kWords{"perfect", "saddle", "nested"};
};

// How a calendar's input pages are used.
enum class InputLayout : std::uint8_t { HalfSheet, FullSheet };
template <>
struct EnumWords<InputLayout> {
  static constexpr std::array<std::string_view, 2> kWords{"halfSheet", "fullSheet"};
};

// Blend mode of an overlay.
enum class BlendMode : std::uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion
};
template <>
struct EnumWords<BlendMode> {
  static constexpr std::array<std::string_view, 12> kWords{
      "normal",     "multiply",  "screen",    "overlay",   "darken",     "lighten",
      "colorDodge", "colorBurn", "hardLight", "softLight", "difference", "exclusion"};
};

// Which of nine positions an overlay page is aligned to.
enum class PaddingPosition : std::uint8_t {
  TopLeft,
  TopCenter,
  TopRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  BottomLeft,
  BottomCenter,
  BottomRight
};
template <>
struct EnumWords<PaddingPosition> {
  static constexpr std::array<std::string_view, 9> kWords{
      "topLeft",     "topCenter",  "topRight",     "middleLeft", "middleCenter",
      "middleRight", "bottomLeft", "bottomCenter", "bottomRight"};
};

// Header or footer.
enum class HeaderFooterRow : std::uint8_t { Top, Bottom };
template <>
struct EnumWords<HeaderFooterRow> {
  static constexpr std::array<std::string_view, 2> kWords{"top", "bottom"};
};

// Column of a header or footer.
enum class HeaderFooterColumn : std::uint8_t { Left, Center, Right };
template <>
struct EnumWords<HeaderFooterColumn> {
  static constexpr std::array<std::string_view, 3> kWords{"left", "center", "right"};
};

// Page edge along which a colour bar runs.
enum class ColorBarLocation : std::uint8_t { Top, Bottom, Left, Right };
template <>
struct EnumWords<ColorBarLocation> {
  static constexpr std::array<std::string_view, 4> kWords{"top", "bottom", "left", "right"};
};

// Media that stickers are nested onto.
enum class MediaFormat : std::uint8_t { Sheets, Roll };
template <>
struct EnumWords<MediaFormat> {
  static constexpr std::array<std::string_view, 2> kWords{"sheets", "roll"};
};

// Whether nesting fills the media or places a number of copies.
enum class NestRepeat : std::uint8_t { FillSheet, CopyCount };
template <>
struct EnumWords<NestRepeat> {
  static constexpr std::array<std::string_view, 2> kWords{"fillSheet", "copyCount"};
};

// Form of a cutter mark.
enum class CutterMarkShape : std::uint8_t { Circle, Square };
template <>
struct EnumWords<CutterMarkShape> {
  static constexpr std::array<std::string_view, 2> kWords{"circle", "square"};
};

// Where cutter marks go.
enum class CutterMarkLocations : std::uint8_t { CornersOnly, CornersAndEdges };
template <>
struct EnumWords<CutterMarkLocations> {
  static constexpr std::array<std::string_view, 2> kWords{"cornersOnly", "cornersAndEdges"};
};

// Place of the key mark: edge, then the corner it is measured from.
enum class KeyMarkLocation : std::uint8_t {
  NorthNorthWest,
  NorthNorthEast,
  EastNorthEast,
  EastSouthEast,
  SouthSouthEast,
  SouthSouthWest,
  WestSouthWest,
  WestNorthWest
};
template <>
struct EnumWords<KeyMarkLocation> {
  static constexpr std::array<std::string_view, 8> kWords{
      "northNorthWest", "northNorthEast", "eastNorthEast", "eastSouthEast",
      "southSouthEast", "southSouthWest", "westSouthWest", "westNorthWest"};
};

// Whether cutter marks lie inside or outside the box.
enum class CutterMarkSide : std::uint8_t { Inside, Outside };
template <>
struct EnumWords<CutterMarkSide> {
  static constexpr std::array<std::string_view, 2> kWords{"inside", "outside"};
};

// Page box that cutter marks are placed around.
enum class CutterMarkBox : std::uint8_t { Art, Bleed, Crop, Media, Trim };
template <>
struct EnumWords<CutterMarkBox> {
  static constexpr std::array<std::string_view, 5> kWords{"art", "bleed", "crop", "media", "trim"};
};

// What a layer switch does.
enum class LayerAction : std::uint8_t { On, Off, NoChange };
template <>
struct EnumWords<LayerAction> {
  static constexpr std::array<std::string_view, 3> kWords{"on", "off", "noChange"};
};

}  // namespace ops
