// Check fixture: stand-in programs may run for a while.
void h()
{
    QThread::msleep(50);
}
