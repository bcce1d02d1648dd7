// A reporter with every fault the message check finds.
void reportAll() {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 1234, "a");
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(0), 1234);
    zelReportLayerMessage(9876, sqlstate, message);
    // zelReportLayerMessage(5555, ...) in a comment reports nothing,
    const char* text = "nor in a text: 5555";
    report("38801");
    const long limit = 4444;   // a kept number that the code gained
}
