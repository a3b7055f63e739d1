// Readers of the scene (.TSC) and curve (.TCV) files, called by the
// FileManager with the stream it opened.
#pragma once

namespace Heron {

class Stream;
class Scene;
class Curve;
class FileManager;

namespace TSC {
// Builds the scene graph; texture pictures are loaded through `files`.
void load(Stream& stream, Scene& scene, FileManager& files);
} // namespace TSC

namespace TCV {
void load(Stream& stream, Curve& curve);
}

} // namespace Heron
