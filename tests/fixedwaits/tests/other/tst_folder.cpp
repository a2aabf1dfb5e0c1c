// Check fixture: a folder on the allow-list.
void k()
{
    QThread::msleep(50);
}
