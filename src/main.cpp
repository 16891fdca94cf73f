#include "engine/startup.h"

int main() { return cv::RunProgram(); }
