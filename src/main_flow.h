// The outer loop: which screen follows which, and the races between them.
#pragma once

// Runs screens and races until the program ends; returns the exit status.
int RunMainFlow();
