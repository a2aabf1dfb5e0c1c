// Anchor of the glim_resources library; the bundles themselves are compiled in by qt_add_resources.
namespace glim::resources {
int anchor()
{
    return 0;
}
} // namespace glim::resources
