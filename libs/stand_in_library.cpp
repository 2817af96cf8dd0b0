// A stand-in for one of OpenSSL 1.0.0's libraries in the build's plug-in
// folder: a real shared object for the build's machine under the library's
// name (so that the installer's checks take it as they take the real one),
// holding nothing of OpenSSL, padded to about the real one's size so that
// copies take realistic time. Built with -nostdlib: it needs nothing at run
// time. LIBRARY_NAME is its file name as a string, PADDING_BYTES a number.
extern "C" {

__attribute__((used, visibility("default"))) extern const char corvexin_stand_in_marker[] =
    "CORVEXIN STAND-IN FOR " LIBRARY_NAME ": NOT OPENSSL, TEST DATA ONLY";

__attribute__((used, visibility("default"))) extern const char corvexin_stand_in_padding[PADDING_BYTES] = {
    "stand-in library bytes, not code"};
}
