// Linked into nimbra-desktop only when it is built with AddressSanitizer.
//
// The GL stack GTK probes at start (Mesa's loader) loads a driver, finds it
// unfit for one platform and unloads it again before loading it for the
// other; a block the driver (or a library it pulled in) allocated and held
// in its own globals is unreachable once those globals are unmapped, and
// the leak check at exit reports it with a frame in an "<unknown module>",
// which no suppression can name (a suppression matches a module, function
// or file, and an unloaded library has none left). Keeping every library
// loaded until the end leaves the check able to see what they hold and to
// name what they really lose; a sanitized build only, so the program as
// shipped unloads what it is done with as before.
extern "C" int dlclose(void* /*handle*/) { return 0; }
