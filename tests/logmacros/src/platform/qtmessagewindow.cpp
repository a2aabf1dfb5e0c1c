// Writes one fixed text through plain qWarning, naming no category.
void route()
{
    qWarning() << "handed on as it comes";
}
