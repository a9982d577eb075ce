/* Compiled after one public header (-include): the header alone must make a
 * valid translation unit, so a header of macros alone is checked as well. */
typedef int header_check_unit;
