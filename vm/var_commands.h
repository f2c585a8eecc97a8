// The variable and string commands: conversion between numbers and text, substrings and
// cuts by characters, width and case conversion (code page 932 aware, vm/cp932_fold.h),
// resizing one-dimensional arrays and inserting and deleting their elements, re-initialising
// groups of variables, and what a script can ask about a variable (type, dimensions, text
// length, the index of a value). String results are cut at 4095 bytes on a character
// boundary. Run on the thread that runs the script machine only.
#pragma once
#include <cstdint>

enum VarCommandError : int {
    ERR_TEXT_EMPTY = 101450,          // command name, parameter name
    ERR_CONVERT_SAME_KIND = 108200,   // a conversion between two numbers or two texts
    ERR_NOT_STRING_VARIABLE = 108220, // a text operation on a variable that holds no text
    ERR_SUBSTRING_START = 120010,     // the start character lies past the text
    ERR_SUBSTRING_COUNT = 120020,     // the text ends before the count
    ERR_CUT_START = 120110,
    ERR_CUT_COUNT = 120120,
};

// Slot 100: one operation on the source variable (p0) into the target (p1; absent: variable
// 0, element 0, or the source itself for substrings and cuts). 0, or -1 after an error or a
// message box (the array boxes do not stop the program).
int Cmd_VariableOperation();
// Slot 101: the type, first character's width, dimensions, character count of p0, or the
// index of a value in it, into the target p1 (absent: variable 0, element 0).
int Cmd_VariableInfo();

// Gives the one-dimensional variable `v` `n` elements, keeping the first min(old, n); new
// numbers are 0, new texts empty. 0; -1 after reporting 101100 (more than 4,000,000), 101110
// (n <= 0) or 100010, the variable then unchanged; a variable of no type is left alone (0).
int Var_ResizeArray(int32_t v, int64_t n);
// 'a' to 'z' become 'A' to 'Z' in place; double-byte characters are stepped over.
void Var_UpperCaseAscii(char* text);
