#pragma once
// corvel-probe --append DIR FILE... and --copy DIR FILE...: read every object
// of each file and save it into DIR under the same name, either as the
// source followed by one update that rewrites every object (--append) or as
// a new document holding every object, written whole by the update writer
// (--copy).

namespace corvel::tools {

// argv[1] is "--append" or "--copy", argv[2] the folder, then the files.
int probe_save(int argc, char** argv);

}  // namespace corvel::tools
