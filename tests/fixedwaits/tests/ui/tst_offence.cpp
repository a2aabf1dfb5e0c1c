// Check fixture: one fixed wait beyond the allow-list, one allowed.
void f()
{
    QTest::qWait(100);
    QTRY_VERIFY(QTest::qWaitFor([] { return true; }));
}
