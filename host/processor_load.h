#pragma once
// How busy the machine's processors are, for work that splits itself over
// threads only where cores stand idle.
namespace zova {

// The threads that ran or waited to run, averaged over the last minute (the
// system's load average); negative when the system does not say.
double HostProcessorLoad();

}  // namespace zova
