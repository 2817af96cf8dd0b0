/* One of the two libraries the receiver package's tests pack in place of
 * OpenSSL 1.0.0's: a real ARM shared object under the library's name, with
 * nothing of OpenSSL in it. LIBRARY_NAME is the file name, as a C string. */
__attribute__((used)) const char corvexin_test_library_marker[] =
    "CORVEXIN TEST LIBRARY " LIBRARY_NAME ": NOT OPENSSL, TEST DATA ONLY";
