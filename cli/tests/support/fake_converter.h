#pragma once
// Fake outside converters for the sticker tests: shell scripts named
// "magick", "convert" or "pdftopng" that log their arguments, working folder
// and standard input to $FAKE_LOG, write $FAKE_STDERR (and $FAKE_NOISE bytes
// of noise) to standard error, exit with $FAKE_EXIT, and otherwise write
// one copy of $FAKE_PNG per page of the PDF ($FAKE_PAGES when set), named
// as the converter would name them.

#include <filesystem>
#include <fstream>
#include <string>

namespace cli::testing {

inline constexpr const char* kFakeConverterScript = R"SH(#!/bin/sh
me=$(basename "$0")
{
  echo "run $me"
  for a in "$@"; do echo "arg $a"; done
  echo "cwd $(pwd)"
  echo "stdin $(readlink /proc/$$/fd/0)"
} >> "$FAKE_LOG"
[ -n "$FAKE_STDERR" ] && printf '%b' "$FAKE_STDERR" >&2
[ -n "$FAKE_NOISE" ] && head -c "$FAKE_NOISE" /dev/zero | tr '\0' 'x' >&2
[ -n "$FAKE_EXIT" ] && [ "$FAKE_EXIT" != 0 ] && exit "$FAKE_EXIT"
case "$me" in
  pdftopng) pdf=$4; root=$5 ;;
  *) [ "$1" = convert ] && shift; pdf=$3; eval "out=\${$#}"; root=${out%.png} ;;
esac
pages=${FAKE_PAGES:-$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')}
i=0
while [ "$i" -lt "$pages" ]; do
  case "$me" in
    pdftopng) name=$(printf '%s-%06d.png' "$root" $((i + 1))) ;;
    *) if [ "$pages" -eq 1 ]; then name=$out; else name="$root-$i.png"; fi ;;
  esac
  cp "$FAKE_PNG" "$name"
  i=$((i + 1))
done
exit 0
)SH";

// A stand-in for pdftopng over pdftocairo: the same arguments
// (-alpha -r D in.pdf root) and its file names (root-000001.png, ...).
inline constexpr const char* kPdftopngStandIn =
    "#!/bin/sh\npdftocairo -png -transp -r \"$3\" \"$4\" \"$5\" || exit $?\n"
    "for f in \"$5\"-*.png; do n=${f##*-}; n=${n%.png}; "
    "mv \"$f\" \"$(printf '%s-%06d.png' \"$5\" \"$(expr \"$n\" + 0)\")\"; done\n";

// Writes the fake under `name` into `folder` and returns its path.
inline std::filesystem::path write_fake_converter(const std::filesystem::path& folder,
                                                  const std::string& name) {
  const std::filesystem::path path = folder / name;
  std::ofstream(path) << kFakeConverterScript;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace cli::testing
